#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs each for a bounded time
# (default 60 s each; first argument overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMQ_BUILD_FUZZERS=ON -DMQ_BUILD_GUI=OFF -DMQ_FUZZ_SECONDS="$seconds"
cmake --build "$root/build-fuzz" --target fuzz_short
