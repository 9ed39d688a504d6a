#!/bin/sh
# No command writes over a data file it reads, nor two of its outputs into one file: an
# output that is the data file (by its own path, ./path, a hard link or a symbolic link),
# a secondary file of its database, or another output of the command (the standard
# output appended to a file included) is a usage error naming both paths (exit 2),
# before anything is opened for writing: every file stays as it was and none is made.
# Usage: output_is_input_test.sh MDFBENCH
set -u
mdfbench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/template" && cd "$dir/template" || exit 1
"$mdfbench" make-big db.mdf --rows 20 >/dev/null 2>&1 || { echo "make-big failed"; exit 1; }
# A secondary file of db.mdf's database: the copy whose file header record says file 3.
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
slot=$(u16 db.mdf 8190)
fixed=$(u16 db.mdf $((slot + 2)))
columns=$(u16 db.mdf $((slot + fixed)))
variable=$(u16 db.mdf $((slot + fixed + 2 + (columns + 7) / 8)))
fileId=$((slot + fixed + 2 + (columns + 7) / 8 + 2 + 2 * variable + 16))
"$mdfbench" damage-apply db.mdf "set 0+$fileId=0300" db2.ndf >/dev/null 2>&1 || { echo "damage-apply failed"; exit 1; }
mkdir in rows sweep sub
ln db.mdf hard.mdf
ln -s db.mdf sym.mdf
ln db.mdf in/statements.sql
ln db.mdf rows/dbo.BigTable.sql
ln db.mdf copy.mdf.part
ln -s ../db.mdf sweep/db.mdf-2.mdf
cp db.mdf sub/db.mdf
# What every case must leave as it found it: each file's bytes, and no file more.
state() { (cd "$1" && find . | sort && find . -type f | sort | xargs cksum); }
state "$dir/template" > "$dir/before"
fail=0
# what stderr names|arguments (run in a copy of the template)
while IFS='|' read -r says args; do
  rm -rf "$dir/case" && cp -a "$dir/template" "$dir/case"
  # shellcheck disable=SC2086
  out=$(cd "$dir/case" && eval "\"\$mdfbench\" $args" 2>"$dir/err" </dev/null)
  rc=$?
  what="mdfbench $args"
  command=${args%% *}
  [ "$rc" -eq 2 ] || { echo "$what: exit $rc, expected 2: $(head -3 "$dir/err")"; fail=1; }
  [ -z "$out" ] || { echo "$what: wrote on stdout: $(echo "$out" | head -3)"; fail=1; }
  grep -qxF -- "$says" "$dir/err" || { echo "$what: does not say \"$says\": $(head -3 "$dir/err")"; fail=1; }
  grep -q "^usage: mdfbench $command " "$dir/err" || { echo "$what: no usage: $(head -3 "$dir/err")"; fail=1; }
  state "$dir/case" | cmp -s - "$dir/before" ||
    { echo "$what: changed the files: $(state "$dir/case" | diff "$dir/before" - | head -5)"; fail=1; }
done <<'CASES'
--log db.mdf is the data file db.mdf, which is read and never written|save db.mdf --record rec --log db.mdf
--log ./db.mdf is the data file db.mdf, which is read and never written|save db.mdf --record rec --log ./db.mdf
--log hard.mdf is the data file db.mdf, which is read and never written|save db.mdf --record rec --log hard.mdf
--log sym.mdf is the data file db.mdf, which is read and never written|save db.mdf --record rec --log sym.mdf
--log db2.ndf is the data file ./db2.ndf, which is read and never written|save db.mdf --record rec --log db2.ndf
--log sym.mdf is the data file db.mdf, which is read and never written|save db.mdf --server 127.0.0.1,1 --log sym.mdf
--record's db.mdf is the data file db.mdf, which is read and never written|save db.mdf --record db.mdf
--record's in/statements.sql is the data file db.mdf, which is read and never written|save db.mdf --record in
--record's rec/statements.sql and --log rec/statements.sql are one file: each output needs a file of its own|save db.mdf --record rec --log rec/statements.sql
--record's rec and --log ./rec are one file: each output needs a file of its own|save db.mdf --record rec --log ./rec
--record's rec/Base/Views.txt and --log rec/Base/Views.txt are one file: each output needs a file of its own|save db.mdf --record rec --database Base --log rec/Base/Views.txt
the standard output is the data file db.mdf, which is read and never written|save db.mdf --record rec >>hard.mdf
rows/dbo.BigTable.sql is the data file db.mdf, which is read and never written|rows db.mdf --mode sql --out rows
./rows/dbo.BigTable.sql is the data file rows/dbo.BigTable.sql, which is read and never written|rows rows/dbo.BigTable.sql --mode sql --out ./rows
db.mdf is the data file db.mdf, which is read and never written|rows db.mdf --mode list --out db.mdf
the standard output is the data file db.mdf, which is read and never written|rows db.mdf --mode count >>sym.mdf
sym.mdf is the data file db.mdf, which is read and never written|damage-apply db.mdf "zero 17" sym.mdf
./hard.mdf is the data file db.mdf, which is read and never written|damage-apply db.mdf "zero 17" ./hard.mdf
copy.mdf, written first as copy.mdf.part, is the data file copy.mdf.part, which is read and never written|damage-apply copy.mdf.part "zero 17" copy.mdf
sweep/db.mdf-2.mdf is the data file db.mdf, which is read and never written|damage-sweep db.mdf --kinds cut --out sweep
db.mdf is the data file db.mdf, which is read and never written|damage-sweep db.mdf --kinds cut --out db.mdf
db.mdf and sub/db.mdf would write their violating copies into the same files, sweep/db.mdf-N.mdf|damage-sweep db.mdf sub/db.mdf --kinds cut --out sweep
the standard output is the data file db.mdf, which is read and never written|damage-sweep db.mdf --kinds cut >>db.mdf
sym.mdf and the standard output are one file: each output needs a file of its own|make-big sym.mdf --rows 5 >>db.mdf
the standard output is the data file db.mdf, which is read and never written|census db.mdf >>db.mdf
the standard output is the data file db.mdf, which is read and never written|catalog db.mdf >>hard.mdf
CASES
exit $fail
