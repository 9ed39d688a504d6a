#!/bin/sh
# mdfbench save --server 127.0.0.1, a host named alone, connects to its default
# instance's port, 1433, where a loopback responder listens; the responder refuses the
# first name as taken, and the log's verdict names the database the rows went into.
# Where port 1433 is taken this test cannot run: it says so and exits 77 (skipped).
# Usage: save_default_port_test.sh MDFBENCH TDS_RESPONDER
set -u
bench=$1 responder=$2
dir=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
"$bench" make-big "$dir/big.mdf" --rows 100 >/dev/null 2>&1 || { echo "make-big failed"; exit 1; }
: >"$dir/responder.out"
"$responder" --port 1433 --each-statement --idle-seconds 600 \
  --error 'create database [Recovered_big]' 1801 "Database 'Recovered_big' already exists." \
  >>"$dir/responder.out" 2>"$dir/responder.err" &
pid=$!
listening=""
for _ in $(seq 600); do
  listening=$(sed -n 's/^listening on 127\.0\.0\.1,//p' "$dir/responder.out")
  [ -n "$listening" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "skipped: the responder cannot listen on 127.0.0.1:1433 (the port is taken): $(cat "$dir/responder.err")"
    pid=""
    exit 77
  fi
  sleep 0.1
done
[ "$listening" = 1433 ] || { echo "the responder did not start on 1433: $(cat "$dir/responder.out" "$dir/responder.err")"; exit 1; }
out=$(MQ_PW=x "$bench" save "$dir/big.mdf" --server 127.0.0.1 --user sa --password-env MQ_PW --log "$dir/log.txt" 2>"$dir/err")
rc=$?
kill -TERM "$pid"
wait "$pid"
pid=""
fail=0
[ "$rc" -eq 0 ] || { echo "save exit $rc: $out $(cat "$dir/err")"; fail=1; }
case $out in
  *'"saved": 100,'*'"succeeded": true}') ;;
  *) echo "save did not save the 100 rows: $out"; fail=1 ;;
esac
grep -q "^login user=sa database=master " "$dir/responder.out" || { echo "no login reached port 1433"; fail=1; }
grep -qx "Database used : Recovered_big1 (Recovered_big was taken)" "$dir/log.txt" ||
  { echo "the verdict does not name the database used: $(tail -4 "$dir/log.txt")"; fail=1; }
exit $fail
