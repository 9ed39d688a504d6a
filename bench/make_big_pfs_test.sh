#!/bin/sh
# Every make-big layout has its PFS pages: with the table's allocation map (page 40)
# zeroed, its rows are still found through the PFS and the page headers, all of them.
# Its pages carry their checksums (unless --page-verify none), which all validate: the
# read names none, until a byte of an unused header field of data page 48 is altered.
set -u
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for layout in "--compression none" "--compression row" "--compression page" "--columns numeric --compression page" \
              "--compression none --page-verify none"; do
  # shellcheck disable=SC2086
  "$bench" make-big "$dir/big.mdf" --rows 3000 $layout 2>/dev/null || { echo "make-big $layout failed"; exit 1; }
  dd if=/dev/zero of="$dir/big.mdf" bs=8192 seek=40 count=1 conv=notrunc 2>/dev/null
  out=$("$bench" rows "$dir/big.mdf" --mode count 2>"$dir/err")
  if [ "$out" != '{"dbo.BigTable": 3000}' ]; then
    echo "make-big $layout with its map zeroed: $out"
    exit 1
  fi
  if grep -E "fails its checksum|is torn" "$dir/err"; then
    echo "make-big $layout: a page fails its check"
    exit 1
  fi
  printf '\377' | dd of="$dir/big.mdf" bs=1 seek=$((48 * 8192 + 44)) conv=notrunc 2>/dev/null
  out=$("$bench" rows "$dir/big.mdf" --mode count 2>"$dir/err")
  named=$(grep -c "page 1:48 fails its checksum" "$dir/err")
  case "$layout" in
    *"--page-verify none"*) want=0 ;;
    *) want=1 ;;
  esac
  if [ "$out" != '{"dbo.BigTable": 3000}' ] || [ "$named" != "$want" ]; then
    echo "make-big $layout with page 48 altered: $out, named $named time(s), not $want"
    exit 1
  fi
done
