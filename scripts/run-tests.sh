#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, once
# under AddressSanitizer + UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
if [ ! -d "$root/../shared/samples" ]; then
  # Outside CI the tests that read them skip; with CI=true they fail.
  echo "The sample data files are not in $(cd "$root/.." && pwd)/shared/samples: the tests that read them are skipped (see README)."
fi

bash "$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

bash "$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DMQ_SANITIZE=ON
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900)
