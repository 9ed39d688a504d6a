#!/bin/bash
# An interrupted command leaves no litter: Ctrl-C (SIGINT) or SIGTERM while a file is
# written under its temporary name (FILE.part) or while a temporary folder (mqfix*) is in
# use removes them, and a damage sweep leaves no violations.txt that would read as "no
# violations", nor its workers' folders when the signal reaches the sweep alone (as a
# service manager's SIGTERM does). Each command is interrupted once what it leaves
# behind is there.
set -u
# Usage: interrupted_litter_test.sh MDFBENCH SAMPLES_DIR
bench=$1 SAMPLES=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Job control: a command started in the background takes SIGINT as one in the foreground does.
set -m
"$bench" make-big "$dir/big.mdf" --rows 300000 2>/dev/null || { echo "make-big failed"; exit 1; }
fail=0
# signal|what appears once the command is under way (a glob below the case's folder)|command:
# @ stands for the case's folder, which is its TMPDIR too, BIG for the data file
while IFS='|' read -r signal appears command; do
  at=$dir/case
  rm -rf "$at" && mkdir "$at"
  command=${command//@/$at}
  command=${command//BIG/$dir/big.mdf}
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
INT|big2.mdf.part|make-big @/big2.mdf --rows 3000000
TERM|big2.mdf.part|make-big @/big2.mdf --rows 3000000
INT|list/*.part|rows BIG --mode list --out @/list
INT|sweep/violations.txt.part|damage-sweep BIG --kinds cut --processes 2 --out @/sweep
TERM|mqfix*/Recovered_*|damage-sweep SAMPLES/northwnd.mdf --kinds cut --copies 40 --processes 2
INT|mqfix*|catalog-bench --tables 20000 --runs 20
TERM|mqfix*|catalog-bench --tables 20000 --runs 20
CASES
exit $fail
