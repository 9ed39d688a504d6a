#!/bin/bash
# SIGINT, SIGTERM and SIGHUP stop `mdfbench save --record` as the window's Stop does: the table in
# hand ends with the records written so far, which are the INSERTs statements.sql holds,
# the log ends with "Process stopped by user on …" and "File partialy repaired. ",
# statements.sql ends at a whole statement, the JSON line says no success, and the exit
# is 1.
set -u
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rows=20000
"$bench" make-big "$dir/big.mdf" --rows "$rows" >/dev/null 2>&1 || { echo "make-big failed"; exit 1; }
# Job control: a job started with & keeps SIGINT (a shell without it ignores it there).
set -m
fail=0
for signal in INT TERM HUP; do
  rec=$dir/rec-$signal
  mkdir "$rec"
  # statements.sql is a pipe: the save writes no faster than it is read, and the signal
  # comes after the 2,000th line, while the table's rows are being written.
  mkfifo "$rec/statements.sql"
  "$bench" save "$dir/big.mdf" --record "$rec" >"$dir/out" 2>"$dir/err" &
  pid=$!
  awk -v pid="$pid" -v signal="$signal" 'NR == 2000 { system("kill -s " signal " " pid) } { print }' \
    <"$rec/statements.sql" >"$dir/statements.sql"
  wait "$pid"
  rc=$?
  what="SIG$signal"
  [ "$rc" -eq 1 ] || { echo "$what: exit $rc, expected 1: $(head -3 "$dir/err")"; fail=1; }
  grep -q '"succeeded": false' "$dir/out" || { echo "$what: the JSON line claims success or is missing: $(cat "$dir/out")"; fail=1; }
  grep -q "^SIG$signal: the save was stopped" "$dir/err" || { echo "$what: stderr does not say it: $(head -3 "$dir/err")"; fail=1; }
  log=$rec/log.txt
  inserts=$(grep -c '^insert into' "$dir/statements.sql")
  recovered=$(sed -n 's/^Total record(s) recovered  :  //p' "$log" | tail -1)
  [ "$inserts" -gt 0 ] && [ "$inserts" -lt "$rows" ] ||
    { echo "$what: $inserts rows written of $rows: the signal did not come while they were"; fail=1; }
  [ "$recovered" = "$inserts" ] ||
    { echo "$what: the log says \"$recovered\" records recovered, statements.sql holds $inserts"; fail=1; }
  grep -q "\"saved\": $inserts," "$dir/out" || { echo "$what: the JSON line does not count $inserts saved: $(cat "$dir/out")"; fail=1; }
  # The log's last lines, in order: the table's records, the stop, the partial repair.
  tail -n 3 "$log" | sed 's/ on .*//' >"$dir/tail"
  printf '%s\n' "Total record(s) rejected  :  0" "Process stopped by user" "File partialy repaired. " | cmp -s - "$dir/tail" ||
    { echo "$what: the log ends: $(tail -n 4 "$log")"; fail=1; }
  # A whole statement ends the file: its last byte a line's end, its last line one the save writes whole.
  [ "$(tail -c 1 "$dir/statements.sql" | od -An -c | tr -d ' ')" = '\n' ] ||
    { echo "$what: statements.sql ends inside a line"; fail=1; }
  tail -n 1 "$dir/statements.sql" | grep -Eq '^(insert into .*\);|SET IDENTITY_INSERT .* (ON|OFF))$' ||
    { echo "$what: statements.sql ends with: $(tail -n 1 "$dir/statements.sql" | cut -c1-200)"; fail=1; }
done
exit $fail
