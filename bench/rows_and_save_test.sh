#!/bin/sh
# Over a make-big file:
# - mdfbench rows --table: the tree's label and the name without its schema read
#   dbo.BigTable; a name that names no table is an error that names it, with nothing on
#   stdout and no file written. Without --out, list and sql write into the current
#   folder and say so.
# - mdfbench save --record DIR: the log's last line names DIR as where the recovered
#   database was saved; the log is written as the save goes, so that a save interrupted
#   within a table's rows leaves a log that names the table and tells no end (the
#   interrupted save's own lines: interrupted_save_test.sh).
set -u
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" make-big "$dir/big.mdf" --rows 300 2>/dev/null || { echo "make-big failed"; exit 1; }
fail=0
# table|mode|exit|stdout|file written (relative to the current folder, "" none)
while IFS='|' read -r table mode code stdout written; do
  rm -rf "$dir/cwd" && mkdir "$dir/cwd"
  what="rows --mode $mode --table \"$table\""
  out=$(cd "$dir/cwd" && "$bench" rows ../big.mdf --mode "$mode" --table "$table" 2>"$dir/err")
  rc=$?
  [ "$rc" -eq "$code" ] || { echo "$what: exit $rc, expected $code"; fail=1; }
  [ "$out" = "$stdout" ] || { echo "$what: stdout $out, expected $stdout"; fail=1; }
  files=$(cd "$dir/cwd" && find . -type f | sed 's|^\./||')
  [ "$files" = "$written" ] || { echo "$what: wrote \"$files\", expected \"$written\""; fail=1; }
  if [ "$code" -ne 0 ]; then
    grep -qF "no table named \"$table\"" "$dir/err" || { echo "$what: stderr does not name it: $(cat "$dir/err")"; fail=1; }
  elif [ -f "$dir/cwd/$written" ]; then
    grep -q "current folder" "$dir/err" || { echo "$what: stderr does not say where: $(cat "$dir/err")"; fail=1; }
    [ "$(wc -l <"$dir/cwd/$written")" -ge 300 ] || { echo "$what: $written holds too few lines"; fail=1; }
  fi
done <<'CASES'
BigTable|count|0|{"dbo.BigTable": 300}|
dbo.BigTable|count|0|{"dbo.BigTable": 300}|
BigTable|list|0||dbo.BigTable.tsv
dbo.BigTable|sql|0||dbo.BigTable.sql
bigtable|count|2||
Big|count|2||
Table|count|2||
BigTable |count|2||
sys.BigTable|count|2||
BigTabel|list|2||
BigTabel|sql|2||
CASES
for record in "$dir/rec" "$dir/rec/"; do
  "$bench" save "$dir/big.mdf" --record "$record" >/dev/null 2>&1 || { echo "save --record $record failed"; fail=1; }
  last=$(tail -n 1 "$dir/rec/log.txt")
  [ "$last" = "Recovered file saved at location : $dir/rec/" ] || { echo "save --record $record: last line: $last"; fail=1; }
done
# statements.sql a pipe that no one reads: the save stops within the rows, where it is
# interrupted once its log names the table.
"$bench" make-big "$dir/big20k.mdf" --rows 20000 2>/dev/null || { echo "make-big failed"; exit 1; }
mkdir "$dir/held" && mkfifo "$dir/held/statements.sql"
exec 3<>"$dir/held/statements.sql"
"$bench" save "$dir/big20k.mdf" --record "$dir/held" >/dev/null 2>&1 &
pid=$!
table='Repairing Table.....  [dbo].[BigTable]'
tries=0
while ! grep -qF "$table" "$dir/held/log.txt" 2>/dev/null && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
kill -TERM $pid
# The stopped save ends its statement: the pipe is read to the end, by the only reader.
# The reader's end is opened here while fd 3 still holds the pipe, so that its open never
# waits for a writer: the save may have ended and closed its own end already.
exec 4<"$dir/held/statements.sql"
cat <&4 >/dev/null 3>&- 4<&- &
reader=$!
exec 3>&- 4<&-
wait $pid
wait $reader
grep -qF "$table" "$dir/held/log.txt" || { echo "interrupted save: the log does not name the table: $(cat "$dir/held/log.txt")"; fail=1; }
if grep -q "Recovery process\|Repair process completed" "$dir/held/log.txt"; then
  echo "interrupted save: the log tells an end"
  fail=1
fi
exit $fail
