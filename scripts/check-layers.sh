#!/bin/bash
# Fails when a layer uses a layer above it, by include (headers and tests included, which a
# layer's own compilation may never see, and relative paths, which the compiler resolves
# beside the including file rather than through the layer's view) or by a symbol its
# library leaves for a library above to define.
# usage: check-layers.sh SOURCE_DIR LIB_platform LIB_values LIB_engine LIB_rows LIB_writer LIB_definitions LIB_tasks
set -u
src=$1
shift
layers=(platform values engine rows writer definitions tasks)
libs=("$@")
if [ ${#libs[@]} -ne ${#layers[@]} ]; then
  echo "usage: check-layers.sh SOURCE_DIR LIB_platform LIB_values LIB_engine LIB_rows LIB_writer LIB_definitions LIB_tasks" >&2
  exit 2
fi
failed=0

# An include names the file beside the including one when that exists (so "../x/y.h" and
# "./y.h" count by the folder they reach), else a path from the top of the tree. A source
# may include its own layer and those below; a test (*_test.cpp, *_fuzz.cpp) counts in the
# layer of its folder and may also use tests/ (the fixture builder and support).
tops=()
for d in "$src"/*/; do tops+=("$(basename "$d")"); done
# Folds "." and ".." segments out of a relative path into $path; empty for a path leaving the tree.
normalize() {
  local part out=()
  local IFS=/
  path=
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -eq 0 ] && return; unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  path="${out[*]}"
}
for i in "${!layers[@]}"; do
  allowed=" ${layers[*]:0:i+1} "
  while IFS= read -r hit; do
    rel=${hit#"$src"/}
    rel=${rel%%:*}
    line=${hit#*:}
    line=${line%%:*}
    name=${hit#*\"}
    name=${name%%\"*}
    dir=${rel%/*}
    allow=$allowed
    case $rel in *_test.cpp | *_fuzz.cpp) allow+="tests " ;; esac
    if [ -e "$src/$dir/$name" ]; then normalize "$dir/$name"; else normalize "$name"; fi
    top=${path%%/*}
    [ "$top" = "$path" ] && continue
    case " ${tops[*]} " in *" $top "*) ;; *) continue ;; esac
    case $allow in *" $top "*) continue ;; esac
    echo "${layers[i]} may not include a layer above it: $rel:$line: \"$name\" ($path)"
    failed=1
  done < <(find "$src/${layers[i]}" \( -name '*.h' -o -name '*.cpp' \) \
             -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' {} + | sort)
done

# Strong definitions only: inline functions and templates are emitted weak wherever used.
defined() { nm -g --defined-only "$1" 2>/dev/null | awk '$2 ~ /^[TDBRS]$/ {print $3}' | sort -u; }
undefined() { nm -g --undefined-only "$1" 2>/dev/null | awk '{print $NF}' | sort -u; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in "${!layers[@]}"; do
  defined "${libs[i]}" > "$tmp/def$i"
  nm -g --defined-only "${libs[i]}" 2>/dev/null | awk 'NF >= 3 {print $3}' | sort -u > "$tmp/any$i"
done
for i in "${!layers[@]}"; do
  cat $(for ((j = 0; j <= i; ++j)); do echo "$tmp/any$j"; done) | sort -u > "$tmp/below"
  for ((j = i + 1; j < ${#layers[@]}; ++j)); do
    while IFS= read -r sym; do
      echo "${layers[i]} uses $(echo "$sym" | c++filt), which ${layers[j]} defines"
      failed=1
    done < <(undefined "${libs[i]}" | comm -23 - "$tmp/below" | comm -12 - "$tmp/def$j")
  done
done
exit $failed
