#!/bin/sh
# tds-responder --count stopped by SIGTERM prints its counts as when it stops by itself.
set -u
responder=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$responder" --count --idle-seconds 60 >"$out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "^listening on" "$out" && break
  sleep 0.1
done
kill -s TERM "$pid"
wait "$pid"
rc=$?
fail=0
[ "$rc" -eq 0 ] || { echo "exit $rc"; fail=1; }
grep -q '^{"requests": 0, "rows": 0,' "$out" || { echo "no counts: $(cat "$out")"; fail=1; }
exit $fail
