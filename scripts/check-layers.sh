#!/bin/bash
# Fails when a layer uses a layer above it, by include (headers included, which a
# layer's own compilation may never see) or by a symbol its library leaves for a
# library above to define.
# usage: check-layers.sh SOURCE_DIR LIB_platform LIB_engine LIB_rows LIB_target LIB_definitions
set -u
src=$1
shift
layers=(platform engine rows target definitions)
libs=("$@")
if [ ${#libs[@]} -ne ${#layers[@]} ]; then
  echo "usage: check-layers.sh SOURCE_DIR LIB_platform LIB_engine LIB_rows LIB_target LIB_definitions" >&2
  exit 2
fi
failed=0

for i in "${!layers[@]}"; do
  above=(app)
  for ((j = i + 1; j < ${#layers[@]}; ++j)); do above+=("${layers[j]}"); done
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${above[*]}"))/"
  while IFS= read -r hit; do
    echo "${layers[i]} may not include a layer above it: ${hit#"$src"/}"
    failed=1
  done < <(find "$src/${layers[i]}" \( -name '*.h' -o -name '*.cpp' \) ! -name '*_test.cpp' ! -name '*_fuzz.cpp' \
             -exec grep -HnE "$pattern" {} + | sort)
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
