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

# The engine's rooms keep an order of their own, as the layers do: the vocabulary at
# engine/ first, then page/, files/, system_rows/, catalog_read/. A source or header may
# include its own room and those before it; a test (which links the whole engine, and the
# test support above it) may include any room. A file of engine/ outside the rooms fails.
engine_rooms=(. page files system_rows catalog_read)
# A room's place in that order (read without a subshell: the loop below runs once per include).
declare -A room_index
for i in "${!engine_rooms[@]}"; do room_index[${engine_rooms[i]}]=$i; done
while IFS= read -r hit; do
  rel=${hit#"$src"/}
  rel=${rel%%:*}
  line=${hit#*:}
  line=${line%%:*}
  name=${hit#*\"}
  name=${name%%\"*}
  dir=${rel%/*}
  case $rel in *_test.cpp | *_fuzz.cpp) continue ;; esac
  if [ -e "$src/$dir/$name" ]; then normalize "$dir/$name"; else normalize "$name"; fi
  case $path in engine/*) ;; *) continue ;; esac
  own=${dir#engine}; own=${own#/}; own=${own%%/*}; [ -z "$own" ] && own=.
  to=${path#engine/}; [ "${to%%/*}" = "$to" ] && to=. || to=${to%%/*}
  oi=${room_index[$own]:--1}; ti=${room_index[$to]:--1}
  if [ "$oi" -lt 0 ]; then echo "engine/$own is no room of the engine: $rel"; failed=1; continue; fi
  if [ "$ti" -lt 0 ]; then echo "$rel:$line: \"$name\" names engine/$to, no room of the engine"; failed=1; continue; fi
  if [ "$ti" -gt "$oi" ]; then
    [ "$own" = . ] && own="'s vocabulary" || own=/$own
    echo "engine$own may not include a room after it: $rel:$line: \"$name\" ($path)"
    failed=1
  fi
done < <(find "$src/engine" \( -name '*.h' -o -name '*.cpp' \) \
           -exec grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' {} + | sort)
# One nm run per library and one per direction over the engine's objects: nm is what this
# test spends its time on. Strong definitions only: inline functions and templates are
# emitted weak wherever used.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in "${!layers[@]}"; do
  nm -g --defined-only "${libs[i]}" 2>/dev/null > "$tmp/nm$i"
  awk '$2 ~ /^[TDBRS]$/ {print $3}' "$tmp/nm$i" | sort -u > "$tmp/def$i"
  awk 'NF >= 3 {print $3}' "$tmp/nm$i" | sort -u > "$tmp/any$i"
  nm -g --undefined-only "${libs[i]}" 2>/dev/null | awk '{print $NF}' | sort -u > "$tmp/undef$i"
done
for i in "${!layers[@]}"; do
  cat $(for ((j = 0; j <= i; ++j)); do echo "$tmp/any$j"; done) | sort -u > "$tmp/below"
  for ((j = i + 1; j < ${#layers[@]}; ++j)); do
    while IFS= read -r sym; do
      echo "${layers[i]} uses $(echo "$sym" | c++filt), which ${layers[j]} defines"
      failed=1
    done < <(comm -23 "$tmp/undef$i" "$tmp/below" | comm -12 - "$tmp/def$j")
  done
done
# The same order over the engine library's objects: each object (a source of one room)
# may leave undefined only what its own room, a room before it or the layers below define.
declare -A object_room
while IFS= read -r f; do
  f=${f#"$src"/engine/}
  [ "${f%%/*}" = "$f" ] && object_room[$f.o]=${room_index[.]} || object_room[${f##*/}.o]=${room_index[${f%%/*}]:--1}
done < <(find "$src/engine" -name '*.cpp')
for object in "${!object_room[@]}"; do printf '%s %s\n' "$object" "${object_room[$object]}"; done > "$tmp/object_rooms"
for i in "${!engine_rooms[@]}"; do : > "$tmp/room$i"; : > "$tmp/uses$i"; done
# nm -A names each symbol's object: "LIBRARY:OBJECT:VALUE TYPE NAME" (VALUE blank where undefined).
engine_lib=${libs[2]}
by_object() {
  awk -v lib="$engine_lib:" -v out="$tmp/$1" -v strong="$2" '
    NR == FNR { room[$1] = $2; next }
    index($0, lib) == 1 {
      rest = substr($0, length(lib) + 1)
      object = substr(rest, 1, index(rest, ":") - 1)
      if (!(object in room) || room[object] < 0) next
      n = split(substr(rest, length(object) + 2), field, " ")
      if (strong && !(n >= 3 && field[2] ~ /^[TDBRS]$/)) next
      print field[n] > (out room[object])
    }' "$tmp/object_rooms" -
}
nm -A -g --defined-only "$engine_lib" 2>/dev/null | by_object room 1
nm -A -g --undefined-only "$engine_lib" 2>/dev/null | by_object uses 0
for i in "${!engine_rooms[@]}"; do sort -u -o "$tmp/room$i" "$tmp/room$i"; sort -u -o "$tmp/uses$i" "$tmp/uses$i"; done
for i in "${!engine_rooms[@]}"; do
  for ((j = i + 1; j < ${#engine_rooms[@]}; ++j)); do
    while IFS= read -r sym; do
      echo "engine/${engine_rooms[i]#.} uses $(echo "$sym" | c++filt), which engine/${engine_rooms[j]} defines"
      failed=1
    done < <(cat $(for ((k = 0; k <= i; ++k)); do echo "$tmp/room$k"; done) | sort -u | comm -13 - "$tmp/uses$i" |
             comm -12 - "$tmp/room$j")
  done
done
exit $failed
