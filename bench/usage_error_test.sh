#!/bin/sh
# The tools refuse what they do not know: an unknown option, a missing value or a second
# file is a usage error (the usage on stderr, nothing on stdout, exit 2, nothing
# written); a path that is no data file is an error that says why (exit 1), never
# blaming the server. Each case runs only when its program is given.
# Usage: usage_error_test.sh mdfbench=PATH tds-responder=PATH [gridbench=PATH]
set -u
mdfbench="" responder="" gridbench=""
for a in "$@"; do
  case $a in
    mdfbench=*) mdfbench=${a#*=} ;;
    tds-responder=*) responder=${a#*=} ;;
    gridbench=*) gridbench=${a#*=} ;;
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
fi
fail=0 ran=0
# program|exit|what stderr holds (usage: its first line begins "usage: PROGRAM")|arguments
while IFS='|' read -r program code says args; do
  case $program in
    mdfbench) path=$mdfbench ;;
    tds-responder) path=$responder ;;
    gridbench) path=$gridbench ;;
  esac
  [ -n "$path" ] || continue
  ran=$((ran + 1))
  rm -rf "$dir/cwd" "$dir/out" && mkdir "$dir/cwd"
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
tds-responder|2|usage|--port abc
tds-responder|2|usage|--port 70000
tds-responder|2|usage|--port
tds-responder|2|usage|--idle-seconds 5s
tds-responder|2|usage|--bogus
gridbench|2|usage|--bogus $dir/big.mdf
gridbench|2|usage|$dir/big.mdf dbo.BigTable extra
gridbench|1|$dir/missing.mdf: No such file or directory|$dir/missing.mdf
gridbench|1|$dir/folder.mdf: a folder, not a data file|$dir/folder.mdf
CASES
[ "$ran" -gt 0 ] || { echo "no program given: nothing was tried"; fail=1; }
exit $fail
