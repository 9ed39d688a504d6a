#!/bin/sh
# The tools refuse what they do not know: an unknown option, a missing value or a second
# file is a usage error (the usage on stderr, nothing on stdout, exit 2, nothing
# written); a path that is no data file is an error that says why (exit 1), never
# blaming the server. Each case runs only when its program is given.
# What a program prints must reach its standard output: onto a full device each fails
# (exit 1) saying so.
# A case a program's lines (mdfbench's: a command's), and the full device's (MQ_TEST_CASE:
# bench/test_case.sh).
# Usage: usage_error_test.sh mdfbench=PATH tds-responder=PATH [gridbench=PATH] [marquon-recovery=PATH] [sample=DATAFILE]
set -u
. "$(dirname "$0")/test_case.sh"
mdfbench="" responder="" gridbench="" recovery="" sample=""
for a in "$@"; do
  case $a in
    mdfbench=*) mdfbench=${a#*=} ;;
    tds-responder=*) responder=${a#*=} ;;
    gridbench=*) gridbench=${a#*=} ;;
    marquon-recovery=*) recovery=${a#*=} ;;
    sample=*) sample=${a#*=} ;;
    *) echo "unknown argument $a"; exit 2 ;;
  esac
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/folder.mdf" "$dir/cwd"
dd if=/dev/zero of="$dir/zeros.mdf" bs=8192 count=20 2>/dev/null
if [ -n "$mdfbench" ]; then
  "$mdfbench" make-big "$dir/big.mdf" --rows 20 >/dev/null 2>&1 || { echo "make-big failed"; exit 1; }
  # A file of another kind under a data file's name: a program's header, then text, whose
  # byte pairs name no version of the server (a copy of a built program may, by chance).
  { printf '\177ELF'; for _ in $(seq 60); do cat "$0"; done; } > "$dir/program.mdf"
  # A data file whose boot page is zeroed.
  "$mdfbench" damage-apply "$dir/big.mdf" "zero 9" "$dir/noboot.mdf" >/dev/null 2>&1 || { echo "damage-apply failed"; exit 1; }
  # A data file whose boot page names a version the program does not know (782, created by 782).
  "$mdfbench" damage-apply "$dir/big.mdf" "set 9+100=0e030e03" "$dir/later.mdf" >/dev/null 2>&1 ||
    { echo "damage-apply failed"; exit 1; }
  cp "$dir/big.mdf" "$dir/big.copy"
fi
unset MQ_NO_SUCH_VARIABLE
fail=0 ran=0
# Whether the program of a case was given: then path is its path, the case is counted and
# runs in an empty folder.
given() {
  case $1 in
    mdfbench) path=$mdfbench ;;
    tds-responder) path=$responder ;;
    gridbench) path=$gridbench ;;
    marquon-recovery) path=$recovery ;;
    *) path="" ;;
  esac
  [ -n "$path" ] || return 1
  ran=$((ran + 1))
  rm -rf "$dir/cwd" && mkdir "$dir/cwd"
}
# program|exit|what stderr holds (usage: its first line begins "usage: PROGRAM")|arguments
while IFS='|' read -r program code says args; do
  case_name=$program
  [ "$program" != mdfbench ] || case_name=${args%% *}
  wants "$case_name" && given "$program" || continue
  rm -rf "$dir/out"
  what="$program $args"
  # shellcheck disable=SC2086
  out=$(cd "$dir/cwd" && eval "\"\$path\" $args" 2>"$dir/err" </dev/null)
  rc=$?
  [ "$rc" -eq "$code" ] || { echo "$what: exit $rc, expected $code: $(head -3 "$dir/err")"; fail=1; }
  if [ "$says" = usage ]; then
    [ -z "$out" ] || { echo "$what: wrote on stdout: $(echo "$out" | head -3)"; fail=1; }
    # (a window's program may have Qt's warnings before it)
    grep -q "^usage: \(.*/\)\{0,1\}$program " "$dir/err" ||
      { echo "$what: stderr does not hold its usage: $(head -3 "$dir/err")"; fail=1; }
  else
    # census says it in its JSON line, the others on stderr
    printf '%s\n' "$out" | cat - "$dir/err" | grep -qF -- "$says" ||
      { echo "$what: does not say \"$says\": $out $(head -3 "$dir/err")"; fail=1; }
    ! grep -qF "being used by MS SQL Server" "$dir/err" || { echo "$what: blames the server"; fail=1; }
  fi
  written=$(cd "$dir/cwd" && find . -mindepth 1 | head -3)
  [ -z "$written" ] && [ ! -e "$dir/out" ] || { echo "$what: wrote $written $(ls -d "$dir/out" 2>/dev/null)"; fail=1; }
done <<CASES
mdfbench|2|usage|catalog --bogus $dir/big.mdf
mdfbench|2|usage|catalog $dir/big.mdf --bogus
mdfbench|2|usage|catalog --bogus
mdfbench|2|usage|census --bogus $dir/big.mdf
mdfbench|2|usage|census $dir/big.mdf -x
mdfbench|2|usage|rows $dir/big.mdf --bogus
mdfbench|2|usage|rows $dir/big.mdf --out $dir/out --mode
mdfbench|2|usage|rows $dir/big.mdf $dir/zeros.mdf
mdfbench|2|usage|save $dir/big.mdf --record $dir/out --databse X
mdfbench|2|usage|save $dir/big.mdf --record $dir/out --log
mdfbench|2|usage|save $dir/big.mdf $dir/zeros.mdf --record $dir/out
mdfbench|1|not a boot page|census $dir/zeros.mdf
mdfbench|1|not a boot page|census $dir/noboot.mdf
mdfbench|1|not a boot page|census $dir/program.mdf
mdfbench|1|$dir/missing.mdf: No such file or directory|save $dir/missing.mdf --server 127.0.0.1,1
mdfbench|1|names version 782 (created by 782), which this program does not know; the window asks which SQL Server version wrote the file (Select version), mdfbench takes the answer from --version-answer NAME: 7.0|save $dir/later.mdf --server 127.0.0.1,1
mdfbench|1|the version question was asked: the boot page of $dir/later.mdf names version 782|rows $dir/later.mdf --mode count
mdfbench|1|the version question was asked: the boot page of $dir/later.mdf names version 782|catalog $dir/later.mdf
mdfbench|1|$dir/folder.mdf: a folder, not a data file|save $dir/folder.mdf --server 127.0.0.1,1
mdfbench|2|usage|save $dir/big.mdf --server 127.0.0.1,1 --user sa --password-env MQ_NO_SUCH_VARIABLE
mdfbench|2|the port "abc" is not a number from 1 to 65535|save $dir/big.mdf --server 127.0.0.1,abc
mdfbench|2|the port "99999" is not a number from 1 to 65535|save $dir/big.mdf --server 127.0.0.1,99999
mdfbench|2|the port "0" is not a number from 1 to 65535|save $dir/big.mdf --server 127.0.0.1,0
mdfbench|2|the port "" is not a number from 1 to 65535|save $dir/big.mdf --server "127.0.0.1, "
mdfbench|2|--server names no server|save $dir/big.mdf --server "  "
mdfbench|2|--user sa needs --password-env VAR|save $dir/big.mdf --server 127.0.0.1,1 --user sa
mdfbench|2|--password-env needs --user|save $dir/big.mdf --server 127.0.0.1,1 --password-env HOME
mdfbench|2|--record and --server: a save either records its statements or sends them to a server|save $dir/big.mdf --record $dir/out --server 127.0.0.1,1
mdfbench|1|$dir/missing.mdf: No such file or directory|rows $dir/missing.mdf --mode count
mdfbench|1|$dir/folder.mdf: a folder, not a data file|rows $dir/folder.mdf --mode list
mdfbench|1|$dir/missing.mdf: No such file or directory|census $dir/missing.mdf
mdfbench|1|$dir/folder.mdf: a folder, not a data file|census $dir/folder.mdf
mdfbench|1|$dir/missing.mdf: No such file or directory|catalog $dir/missing.mdf
mdfbench|1|$dir/folder.mdf: a folder, not a data file|catalog $dir/folder.mdf
mdfbench|2|usage|make-big x.mdf --rows abc
mdfbench|2|usage|make-big x.mdf --rows -5
mdfbench|2|usage|make-big x.mdf --rows 10 y.mdf
mdfbench|2|usage|make-big x.mdf --rows 10 --wide 201
mdfbench|2|usage|damage-sweep $dir/big.mdf --copies abc --out sweep
mdfbench|2|usage|catalog-bench --tables 5x
mdfbench|2|usage|damage-apply $dir/folder.mdf "zero 17" copy.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "zero 999999" copy.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "cut 999999" copy.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "set 17+9000=ff" copy.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "set 17+8191=ffff" copy.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "zero 17" $dir/big.mdf
mdfbench|2|usage|damage-apply $dir/big.mdf "zero 17" $dir/../$(basename "$dir")/big.mdf
tds-responder|2|usage|--port abc
tds-responder|2|usage|--port 70000
tds-responder|2|usage|--port
tds-responder|2|usage|--idle-seconds 5s
tds-responder|2|usage|--bogus
gridbench|2|usage|--bogus $dir/big.mdf
gridbench|2|usage|$dir/big.mdf dbo.BigTable extra
gridbench|1|$dir/missing.mdf: No such file or directory|$dir/missing.mdf
gridbench|1|$dir/folder.mdf: a folder, not a data file|$dir/folder.mdf
gridbench|1|$dir/zeros.mdf: no table was read|$dir/zeros.mdf
marquon-recovery|2|usage|--bogus
marquon-recovery|2|usage|$dir/big.mdf --screenshot
marquon-recovery|0|marquon-recovery 4.1|--version
CASES
if [ -n "$mdfbench" ] && ! cmp -s "$dir/big.mdf" "$dir/big.copy"; then
  echo "damage-apply changed the file it copies"
  fail=1
fi

# program|arguments: each prints on a full device
full_fail=0
while IFS='|' read -r program args; do
  wants full-device && given "$program" || continue
  # shellcheck disable=SC2086
  (cd "$dir/cwd" && eval "\"\$path\" $args" >/dev/full 2>"$dir/err" </dev/null)
  rc=$?
  said="cannot write the standard output: No space left on device"
  if [ "$rc" -ne 1 ] || ! grep -qxF "$said" "$dir/err"; then
    echo "$program $args >/dev/full: exit $rc, expected 1 and \"$said\": $(tail -3 "$dir/err")"
    full_fail=1
  fi
done <<CASES
mdfbench|--help
mdfbench|census --help
mdfbench|census $dir/big.mdf
mdfbench|catalog $dir/big.mdf
mdfbench|rows $dir/big.mdf --mode count
mdfbench|save $dir/big.mdf --record rec
mdfbench|damage-sweep $dir/big.mdf --kinds cut --processes 2
mdfbench|catalog-bench --tables 1 --runs 1
tds-responder|--help
tds-responder|--count --idle-seconds 1
gridbench|--help
${sample:+gridbench|$sample}
marquon-recovery|--help
CASES
# Without a display the window's program says what it needs and what works without one.
if wants marquon-recovery && given marquon-recovery; then
  (cd "$dir/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$path" "$dir/big.mdf" >"$dir/out.txt" 2>"$dir/err")
  rc=$?
  [ "$rc" -eq 1 ] || { echo "marquon-recovery without a display: exit $rc, expected 1: $(tail -3 "$dir/err")"; fail=1; }
  grep -q "needs a graphical desktop" "$dir/err" && grep -q "mdfbench save" "$dir/err" ||
    { echo "marquon-recovery without a display does not say why: $(tail -3 "$dir/err")"; fail=1; }
  rm -f "$dir/out.txt"
fi
[ "$ran" -gt 0 ] || { echo "no program given${MQ_TEST_CASE:+ for the case $MQ_TEST_CASE}: nothing was tried"; fail=1; }
[ $full_fail -eq 0 ] || fail=1
exit $fail
