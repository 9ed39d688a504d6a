#!/bin/sh
# A file whose catalog holds no user table (reviewsdb-2000from70 with page 8, the first
# of its object rows, zeroed: its two tables are gone, two procedures stay) is saved
# for what it holds: stderr says that it holds no user table, the new database is created
# with its procedures, the log tells the save and its verdict, and the JSON line is
# printed.
# Usage: save_without_tables_test.sh MDFBENCH SAMPLES_DIR
set -u
bench=$1 samples=$2
sample=$samples/../more-samples/reviewsdb-2000from70.mdf
[ -f "$sample" ] || { echo "skipped: $sample is not there"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" damage-apply "$sample" "zero 8" "$dir/empty.mdf" || { echo "damage-apply failed"; exit 1; }
out=$("$bench" save "$dir/empty.mdf" --record "$dir/rec" 2>"$dir/err")
rc=$?
fail=0
[ "$rc" -eq 1 ] || { echo "exit $rc, expected 1 (the damage makes the save incomplete)"; fail=1; }
grep -qx "$dir/empty.mdf holds no user table" "$dir/err" || { echo "stderr does not say it: $(head -3 "$dir/err")"; fail=1; }
grep -q "could not be read" "$dir/err" && grep -q "catalog of" "$dir/err" && { echo "stderr calls the catalog unread"; fail=1; }
case $out in
  '{"file": '*'"rows": 0, "saved": 0,'*'"succeeded": false}') ;;
  *) echo "the JSON line: $out"; fail=1 ;;
esac
[ "$(grep -c '^create proc ' "$dir/rec/statements.sql")" -eq 2 ] ||
  { echo "statements.sql does not create the two procedures: $(head -c 300 "$dir/rec/statements.sql")"; fail=1; }
head -1 "$dir/rec/statements.sql" | grep -q '^create database \[Recovered_empty\]' || { echo "no database created"; fail=1; }
grep -qx "Total table(s)  selected :  0" "$dir/rec/log.txt" || { echo "the log does not tell the save's tables"; fail=1; }
grep -q "^The database Recovered_empty is incomplete: " "$dir/rec/log.txt" || { echo "the log has no verdict"; fail=1; }
exit $fail
