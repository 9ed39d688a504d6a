#!/bin/bash
# An interrupted command leaves no litter: Ctrl-C (SIGINT) or SIGTERM while a file is
# written under its temporary name (FILE.part) or while a temporary folder (mqfix*) is in
# use removes them, and a damage sweep leaves no violations.txt that would read as "no
# violations", nor its workers' folders when the signal reaches the sweep alone (as a
# service manager's SIGTERM does). Each command is interrupted once what it leaves
# behind is there. A case a line of the table below (MQ_TEST_CASE: bench/test_case.sh).
set -u
# Usage: interrupted_litter_test.sh MDFBENCH SAMPLES_DIR
bench=$1 SAMPLES=$2
. "$(dirname "$0")/test_case.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Job control: a command started in the background takes SIGINT as one in the foreground does.
set -m
# Data files made for the cases that read them: a listing of BIG and a sweep of SMALL (the
# sweep saves the file whole before its workers start) are under way for seconds.
if wants rows-int; then
  "$bench" make-big "$dir/big.mdf" --rows 300000 2>/dev/null || { echo "make-big failed"; exit 1; }
fi
if wants sweep-int; then
  "$bench" make-big "$dir/small.mdf" --rows 20000 2>/dev/null || { echo "make-big failed"; exit 1; }
fi
fail=0
# case|signal|what appears once the command is under way (a glob below the case's
# folder)|command: @ stands for the case's folder, which is its TMPDIR too, BIG and SMALL
# for the data files
while IFS='|' read -r name signal appears command; do
  tried "$name" || continue
  at=$dir/case
  rm -rf "$at" && mkdir "$at"
  command=${command//@/$at}
  command=${command//BIG/$dir/big.mdf}
  command=${command//SMALL/$dir/small.mdf}
  command=${command//SAMPLES/$SAMPLES}
  what="$command on SIG$signal"
  # shellcheck disable=SC2086
  TMPDIR=$at "$bench" $command >/dev/null 2>"$dir/err" &
  pid=$!
  # At most 60 s for it to get under way (a sweep: with its workers started).
  for _ in $(seq 600); do
    # shellcheck disable=SC2086
    [ -n "$(cd "$at" && ls -d $appears 2>/dev/null)" ] && { [[ $command != damage-sweep* ]] || pgrep -P "$pid" >/dev/null; } &&
      break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # shellcheck disable=SC2086
  if [ -z "$(cd "$at" && ls -d $appears 2>/dev/null)" ]; then
    echo "$what: $appears never appeared: $(tail -2 "$dir/err")"
    fail=1
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    continue
  fi
  kill -"$signal" "$pid"
  wait "$pid"
  rc=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$rc" -eq "$expected" ] || { echo "$what: exit $rc, expected $expected (ended by the signal)"; fail=1; }
  left=$(find "$at" \( -name '*.part' -o -name 'mqfix*' -o -name violations.txt \) | head -3)
  [ -z "$left" ] || { echo "$what: left $left"; fail=1; }
done <<'CASES'
make-big-int|INT|big2.mdf.part|make-big @/big2.mdf --rows 3000000
make-big-term|TERM|big2.mdf.part|make-big @/big2.mdf --rows 3000000
rows-int|INT|list/*.part|rows BIG --mode list --out @/list
sweep-int|INT|sweep/violations.txt.part|damage-sweep SMALL --kinds cut --processes 2 --out @/sweep
sweep-term|TERM|mqfix*/Recovered_*|damage-sweep SAMPLES/northwnd.mdf --kinds cut --copies 40 --processes 2
catalog-bench-int|INT|mqfix*|catalog-bench --tables 20000 --runs 20
catalog-bench-term|TERM|mqfix*|catalog-bench --tables 20000 --runs 20
CASES
all_tried || fail=1
exit $fail
