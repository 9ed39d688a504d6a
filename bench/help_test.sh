#!/bin/sh
# help_test.sh PROGRAM [COMMAND...]: "--help" and "-h", given to each command (and to
# PROGRAM itself, the command ""), first or after another argument, print the command's
# usage on stdout and exit 0, writing nothing and running nothing. With commands, every
# command PROGRAM's own help lists must be among them, and the help of PROGRAM itself is
# asked only in the command's place. A case a command, "program" PROGRAM itself and its
# list (MQ_TEST_CASE: test_case.sh).
set -u
. "$(dirname "$0")/test_case.sh"
program=$1
shift
name=$(basename "$program")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
[ $# -gt 0 ] || set -- ""
commands=$*
for command in "$@"; do
  tried "${command:-program}" || continue
  positions='"" out.mdf'
  [ -z "$command" ] && [ -n "$commands" ] && positions='""'
  for flag in --help -h; do
    eval "set -- $positions"
    for before in "$@"; do
      rm -rf "$dir/cwd" "$dir/tmp"
      mkdir "$dir/cwd" "$dir/tmp"
      what="$name${command:+ $command}${before:+ $before} $flag"
      # shellcheck disable=SC2086
      out=$(cd "$dir/cwd" && TMPDIR="$dir/tmp" "$program" $command $before $flag 2>"$dir/err")
      rc=$?
      expected="usage: $name${command:+ $command}"
      case "$out" in
        "$expected "* | "$expected") ;;
        *) echo "$what: stdout does not begin with \"$expected\": $(echo "$out" | head -3)"; fail=1 ;;
      esac
      [ $rc -eq 0 ] || { echo "$what: exit $rc"; fail=1; }
      [ ! -s "$dir/err" ] || { echo "$what: wrote on stderr: $(head -3 "$dir/err")"; fail=1; }
      written=$(find "$dir/cwd" "$dir/tmp" -mindepth 1 | head -3)
      [ -z "$written" ] || { echo "$what: wrote $written"; fail=1; }
    done
  done
done
all_tried || fail=1
if [ -n "$commands" ] && wants program; then
  for listed in $("$program" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'); do
    case " $commands " in
      *" $listed "*) ;;
      *) echo "$name --help lists $listed, which this test does not try"; fail=1 ;;
    esac
  done
fi
exit $fail
