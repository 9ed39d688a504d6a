#!/bin/bash
# Every file mdfbench writes is written whole, or the command fails: onto a full disk (a
# tmpfs filled up), a read-only one and into a folder that does not exist, each command
# exits with the code given, names the path and the reason on stderr, claims no success,
# and leaves no file there. Mounting needs root: where it is refused, the test says why
# and is skipped (exit 77). A case a command of the table below, and one each for the
# listing and the recording stopped by a full disk (MQ_TEST_CASE: bench/test_case.sh).
set -u
bench=$1
. "$(dirname "$0")/test_case.sh"
if [ -z "${MQ_MOUNT_NAMESPACE:-}" ]; then
  # A mount namespace of its own: the mounts go with it, however the test ends.
  if ! why=$(unshare -m --propagation private true 2>&1); then
    echo "skipped: no mount namespace of its own: $why"
    exit 77
  fi
  MQ_MOUNT_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
dir=$(mktemp -d)
trap 'umount "$dir/full" "$dir/ro" 2>/dev/null; rm -rf "$dir"' EXIT
mkdir "$dir/full" "$dir/ro"
if ! why=$(mount -t tmpfs -o size=1m tmpfs "$dir/full" 2>&1 && mount -t tmpfs -o size=1m,ro tmpfs "$dir/ro" 2>&1); then
  echo "skipped: cannot mount a tmpfs: $why"
  exit 77
fi
# Filled to the last block: a file can be made, not a byte written into it.
dd if=/dev/zero of="$dir/full/filler" bs=4k 2>/dev/null
dd if=/dev/zero bs=1 count=4096 2>/dev/null >>"$dir/full/filler"

big=$dir/big.mdf
"$bench" make-big "$big" --rows 300 2>/dev/null || { echo "make-big failed"; exit 1; }
fail=0
# place|exit|command: @ stands for the place's folder (missing: a folder that is not
# there), BIG for the data file, REC for a folder that can be written, ~ for a space;
# words NAME=VALUE before the command are its environment
while IFS='|' read -r place code command; do
  case $place in
    full) at=$dir/full; reason="No space left on device" ;;
    ro) at=$dir/ro; reason="Read-only file system" ;;
    missing) at=$dir/missing/folder; reason="No such file or directory" ;;
  esac
  rm -rf "$dir/rec" "$dir/missing"
  what="$command onto $place"
  command=${command//@/$at}
  command=${command//BIG/$big}
  command=${command//REC/$dir/rec}
  read -ra args <<<"$command"
  envs=()
  while [[ ${args[0]} == *=* ]]; do
    envs+=("${args[0]}")
    args=("${args[@]:1}")
  done
  tried "${args[0]}" || continue
  out=$(env "${envs[@]}" "$bench" "${args[@]//\~/ }" 2>"$dir/err")
  rc=$?
  [ "$rc" -eq "$code" ] || { echo "$what: exit $rc, expected $code"; fail=1; }
  case $out in *'"succeeded": true'*) echo "$what: claims success: $out"; fail=1 ;; esac
  grep -qF "$at" "$dir/err" && grep -qF "$reason" "$dir/err" ||
    { echo "$what: stderr names not the path and \"$reason\": $(cat "$dir/err")"; fail=1; }
  # The failure files of a save where nothing was refused are rightly empty.
  left=$(find "$dir/full" "$dir/ro" "$dir/missing" -type f ! -name filler ! \( -empty -path '*/Recovered_big/*' \) \
    2>/dev/null)
  [ -z "$left" ] || { echo "$what: left $left"; fail=1; }
  find "$dir/full" -mindepth 1 -maxdepth 1 ! -name filler -exec rm -rf {} +
done <<'CASES'
full|1|save BIG --record @/rec
ro|1|save BIG --record @/rec
full|1|save BIG --record REC --log @/log.txt
ro|1|save BIG --record REC --log @/log.txt
missing|1|save BIG --record REC --log @/log.txt
full|1|rows BIG --mode list --out @
ro|1|rows BIG --mode list --out @/sub
full|1|rows BIG --mode sql --out @/sub
ro|1|rows BIG --mode sql --out @
full|1|make-big @/big.mdf --rows 300
ro|1|make-big @/big.mdf --rows 300
missing|1|make-big @/big.mdf --rows 300
full|1|damage-apply BIG zero~17 @/copy.mdf
ro|1|damage-apply BIG zero~17 @/copy.mdf
missing|1|damage-apply BIG zero~17 @/copy.mdf
ro|2|damage-sweep BIG --kinds cut --processes 1 --out @/sweep
full|1|TMPDIR=@ catalog-bench --tables 1 --runs 1
ro|1|TMPDIR=@ catalog-bench --tables 1 --runs 1
missing|1|TMPDIR=@ catalog-bench --tables 1 --runs 1
CASES

rows=100000
if wants listing-stops || wants recording-stops; then
  "$bench" make-big "$big" --rows $rows 2>/dev/null || { echo "make-big failed"; exit 1; }
fi

# A listing stops reading its table at the first write that fails, and says how far it got.
if tried listing-stops; then
  "$bench" rows "$big" --mode list --out "$dir/full" 2>"$dir/err"
  rc=$?
  said='No space left on device; the read of dbo.BigTable stopped after \([0-9]*\) row(s)$'
  read_rows=$(sed -n "s/.*$said/\\1/p" "$dir/err")
  if [ "$rc" -ne 1 ] || [ -z "$read_rows" ] || [ "$read_rows" -ge "$rows" ]; then
    echo "rows --mode list onto full: exit $rc, read ${read_rows:-?} of $rows rows: $(tail -2 "$dir/err")"
    fail=1
  fi
fi

# A recording onto a full disk, its log elsewhere (the statements, more than a write's
# buffer, fail during the save): the log gives the write's reason before the save stops as
# on a lost connection.
if tried recording-stops; then
  mkdir -p "$dir/rec"
  "$bench" save "$big" --record "$dir/full/rec" --log "$dir/rec/log.txt" >/dev/null 2>&1
  reason_at=$(grep -n "cannot write $dir/full/rec/statements.sql: No space left on device" "$dir/rec/log.txt" | head -1 | cut -d: -f1)
  lost_at=$(grep -n "^The connection to the server was lost.$" "$dir/rec/log.txt" | head -1 | cut -d: -f1)
  if [ -z "$reason_at" ] || { [ -n "$lost_at" ] && [ "$lost_at" -lt "$reason_at" ]; }; then
    echo "save --record onto full: the log does not give the reason first: $(grep -n "lost\|cannot write" "$dir/rec/log.txt")"
    fail=1
  fi
  rm -rf "$dir/rec" "$dir/full/rec"
fi
all_tried || fail=1
exit $fail
