#!/bin/bash
# mdfbench save against a loopback responder that closes the connection at a chosen
# request, under each reply shape: every row the file yields ends saved, refused,
# unknown or not sent (the JSON's four counts add up to the rows `rows --mode count`
# finds), and the log's end says the same counts.
# Usage: save_accounting_test.sh MDFBENCH TDS_RESPONDER SAMPLES_DIR
set -u
bench=$1 responder=$2 samples=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" make-big "$dir/big.mdf" --rows 100 >/dev/null 2>&1 || { echo "make-big failed"; exit 1; }
files=("$dir/big.mdf")
if [ -f "$samples/northwnd.mdf" ]; then
  files+=("$samples/northwnd.mdf")
elif [ "${CI:-}" = true ]; then
  echo "northwnd.mdf is not in $samples"
  exit 1
else
  echo "northwnd.mdf is not in $samples: only the make-big file is saved"
fi

# Where the connection is lost: a case per line, its name, then the responder's options.
# The close of a row matches make-big's row 60 (in its second group) and a row of Orders.
cases=(
  "table of refused rows|--close 'create table #mq_refused'"
  "row shape's procedure|--close 'create procedure #mq_'"
  "a row of a group|--close 'values (60,' --close 'values (10300,'"
  "a group refused whole, then its first row alone|--error 'create procedure #mq_' 2812 'Could not find it.' --close 'insert into'"
)
shapes=(count-error count-no-error no-count-error no-count-no-error nocount-on)
# MQ_TEST_CASE, when set, names the one shape tried.
if [ -n "${MQ_TEST_CASE:-}" ]; then
  case " ${shapes[*]} " in
    *" $MQ_TEST_CASE "*) shapes=("$MQ_TEST_CASE") ;;
    *) echo "MQ_TEST_CASE=$MQ_TEST_CASE names none of the shapes: ${shapes[*]}"; exit 1 ;;
  esac
fi
# The rows each file yields, counted once: every save of it must account for them all.
declare -A file_rows
for file in "${files[@]}"; do
  rows=0
  for n in $("$bench" rows "$file" --mode count 2>/dev/null | grep -o ': [0-9]*' | tr -d ': '); do rows=$((rows + n)); done
  file_rows[$file]=$rows
done

field() { sed -n "s/.*\"$1\": \([0-9]*\).*/\1/p" <<<"$2"; }

# One save: file, shape, case; prints a line per fault, nothing when all holds.
run_case() {
  local file=$1 shape=$2 spec=$3 work=$4
  local name=${spec%%|*} args
  eval "args=(${spec#*|})"
  mkdir -p "$work"
  # The file is there before the responder starts: a loaded machine may run this shell's
  # first look at it before the background job has opened it.
  : >"$work/responder.out"
  "$responder" --each-statement --shape "$shape" --idle-seconds 600 "${args[@]}" >>"$work/responder.out" &
  local pid=$! port=""
  for _ in $(seq 600); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1,//p' "$work/responder.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "$shape, $name: the responder did not start"
    kill "$pid"
    return
  fi
  local out
  out=$(MQ_PW=x "$bench" save "$file" --server "127.0.0.1,$port" --user sa --password-env MQ_PW \
        --log "$work/log.txt" 2>/dev/null)
  # The save is over: the responder goes (it stops on SIGTERM).
  kill -TERM "$pid"
  wait "$pid"
  local rows=${file_rows[$file]}
  local saved refused unknown notsent
  saved=$(field saved "$out") refused=$(field refused "$out") unknown=$(field unknown "$out")
  notsent=$(field not_sent "$out")
  local what="$(basename "$file"), $shape, $name"
  if [ -z "$notsent" ] || [ -z "$saved" ]; then
    echo "$what: no counts in: $out"
    return
  fi
  [ $((saved + refused + unknown + notsent)) -eq "$rows" ] ||
    echo "$what: saved $saved + refused $refused + unknown $unknown + not sent $notsent != $rows rows"
  grep -qx "The connection to the server was lost." "$work/log.txt" || echo "$what: the log does not say the connection was lost"
  local summary
  summary=$(grep "^The database .* is incomplete: " "$work/log.txt")
  if [ "$unknown" -gt 0 ]; then
    grep -q "$unknown record(s) may or may not be on the server" <<<"$summary" ||
      echo "$what: $unknown unknown, the log's end says: $summary"
  elif grep -q "may or may not be on the server" <<<"$summary"; then
    echo "$what: none unknown, the log's end says: $summary"
  fi
  if [ "$notsent" -gt 0 ]; then
    grep -q "$notsent record(s) of [0-9]* table(s) were not sent" <<<"$summary" ||
      echo "$what: $notsent not sent, the log's end says: $summary"
  fi
  # On the one-table file the counts are known.
  if [ "$file" = "$dir/big.mdf" ]; then
    local expect=""
    case $name in
      "table of refused rows" | "row shape's procedure") expect="0 0 0 100" ;;
      "a group refused whole, then its first row alone") expect="0 0 1 99" ;;
    esac
    [ -z "$expect" ] || [ "$saved $refused $unknown $notsent" = "$expect" ] ||
      echo "$what: saved, refused, unknown, not sent: $saved $refused $unknown $notsent, not $expect"
  fi
}

# The shapes run side by side (ctest runs one shape a test), each its cases in turn.
i=0
for shape in "${shapes[@]}"; do
  (
    k=0
    for file in "${files[@]}"; do
      for spec in "${cases[@]}"; do
        run_case "$file" "$shape" "$spec" "$dir/$shape.$k"
        k=$((k + 1))
      done
    done
  ) >"$dir/faults.$i" 2>&1 &
  i=$((i + 1))
done
wait
faults=$(cat "$dir"/faults.*)
if [ -n "$faults" ]; then
  echo "$faults"
  exit 1
fi
