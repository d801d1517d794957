#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test,
# then builds again with AddressSanitizer + UndefinedBehaviorSanitizer and
# runs every test there (the GUI tests without the leak check), then again
# with ThreadSanitizer for the tests without windows, then runs each fuzz
# target for a short while.
#   scripts/test.sh              everything (what CI runs)
#   scripts/test.sh --no-sanitize   skip the sanitizer builds
#   scripts/test.sh -L unit      pass further arguments to both ctest runs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

sanitize=1
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --no-sanitize) sanitize=0 ;;
    *) ctest_args+=("$arg") ;;
  esac
done

scripts/install-deps.sh
scripts/check-format.sh
scripts/engine-layers.py

jobs=$(nproc)
build() {  # build DIR [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DTELVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build
(cd build && ctest -j "$jobs" --output-on-failure --timeout 600 "${ctest_args[@]}")

if [ "$sanitize" = 1 ]; then
  build build-asan -DTELVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$top/tests/support/lsan.supp
  (cd build-asan && ctest -j "$jobs" --output-on-failure --timeout 900 -LE gui "${ctest_args[@]}")
  # The GUI tests run there too, under both sanitizers, but without the leak
  # check: the toolkit's own start-up allocations, kept until exit, would
  # drown its report.
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1 \
    ctest -j "$jobs" --output-on-failure --timeout 900 -L gui "${ctest_args[@]}")

  # ThreadSanitizer, for every test but the GUI ones (the toolkit's threads
  # are not ours to mend), optimised as the library ships.
  build build-tsan -DTELVANE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  (cd build-tsan && \
    TSAN_OPTIONS="suppressions=$top/tests/support/tsan.supp:second_deadlock_stack=1" \
    ctest -j "$jobs" --output-on-failure --timeout 900 -LE gui "${ctest_args[@]}")

  # The fuzz targets, built by clang in their own tree, each for a short
  # while on its seed corpus, all at once.
  scripts/fuzz.sh -t 20
fi
