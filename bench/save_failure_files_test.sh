#!/bin/sh
# A failure file is made only when a statement was refused: a clean save (pubs) leaves
# no empty ones, and where the folder for them cannot be made (a file stands in its
# place, and the fallback folder cannot be made either) the clean save still succeeds,
# its log naming the folder that could not be made.
# Usage: save_failure_files_test.sh MDFBENCH SAMPLES_DIR
set -u
bench=$1 samples=$2
[ -f "$samples/pubs.mdf" ] || { echo "skipped: $samples/pubs.mdf is not there"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
out=$(XDG_DATA_HOME=$dir/data "$bench" save "$samples/pubs.mdf" --record "$dir/clean" 2>"$dir/err")
case $out in *'"succeeded": true}') ;; *) echo "clean save: $out $(tail -2 "$dir/err")"; fail=1 ;; esac
left=$(find "$dir/clean" -name '*.txt' ! -name log.txt)
[ -z "$left" ] || { echo "a clean save left failure files: $left"; fail=1; }
mkdir "$dir/blocked" && : >"$dir/blocked/Recovered_pubs" && : >"$dir/notafolder"
out=$(XDG_DATA_HOME=$dir/notafolder "$bench" save "$samples/pubs.mdf" --record "$dir/blocked" 2>"$dir/err")
rc=$?
[ "$rc" -eq 0 ] || { echo "blocked folder: exit $rc: $out"; fail=1; }
case $out in *'"saved": 255,'*'"succeeded": true}') ;; *) echo "blocked folder: $out"; fail=1 ;; esac
grep -q "^Unable to create the folder .*Recovered_pubs: Not a directory" "$dir/blocked/log.txt" ||
  { echo "the log does not name the folder: $(grep -i folder "$dir/blocked/log.txt")"; fail=1; }
exit $fail
