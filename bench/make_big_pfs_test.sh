#!/bin/sh
# Every make-big layout has its PFS pages: with the table's allocation map (page 40)
# zeroed, its rows are still found through the PFS and the page headers, all of them.
set -u
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for layout in "--compression none" "--compression row" "--compression page" "--columns numeric --compression page"; do
  # shellcheck disable=SC2086
  "$bench" make-big "$dir/big.mdf" --rows 3000 $layout 2>/dev/null || { echo "make-big $layout failed"; exit 1; }
  dd if=/dev/zero of="$dir/big.mdf" bs=8192 seek=40 count=1 conv=notrunc 2>/dev/null
  out=$("$bench" rows "$dir/big.mdf" --mode count 2>/dev/null)
  if [ "$out" != '{"dbo.BigTable": 3000}' ]; then
    echo "make-big $layout with its map zeroed: $out"
    exit 1
  fi
done
