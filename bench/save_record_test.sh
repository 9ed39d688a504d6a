#!/bin/sh
# mdfbench save --record DIR: the log's last line names DIR as where the recovered
# database was saved.
set -u
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" make-big "$dir/big.mdf" --rows 300 2>/dev/null || { echo "make-big failed"; exit 1; }
fail=0
for record in "$dir/rec" "$dir/rec/"; do
  "$bench" save "$dir/big.mdf" --record "$record" >/dev/null 2>&1 || { echo "save --record $record failed"; fail=1; }
  last=$(tail -n 1 "$dir/rec/log.txt")
  [ "$last" = "Recovered file saved at location : $dir/rec/" ] || { echo "save --record $record: last line: $last"; fail=1; }
done
exit $fail
