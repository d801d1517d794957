#!/usr/bin/env bash
# Builds the fuzz targets (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each on its seed corpus
# (tests/fuzz/corpus/<name>/) plus what earlier runs found
# (build-fuzz/corpus/<name>/). Fails when a target finds a fault; the input
# that shows it is left in build-fuzz/artifacts/.
#   scripts/fuzz.sh                    every target for 20 s, all at once (CI)
#   scripts/fuzz.sh -t 3600 -p 3       an hour each, three at a time
#   scripts/fuzz.sh -n 10000000 -p 3   ten million executions each
#   scripts/fuzz.sh -n 10000000 -t 1200 -p 3   whichever comes first
#   scripts/fuzz.sh -t 600 sdp rtp     only these targets
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

seconds=
runs=-1
parallel=0
while getopts "t:n:p:" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    n) runs=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) exit 64 ;;
  esac
done
shift $((OPTIND - 1))
# Without a time, a run count alone bounds the run; without either, 20 s.
if [ -z "$seconds" ]; then
  if [ "$runs" = -1 ]; then seconds=20; else seconds=0; fi
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DTELVANE_FUZZ=ON -DTELVANE_WERROR=ON \
  -DTELVANE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_targets -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
[ "$parallel" -gt 0 ] || parallel=${#targets[@]}

mkdir -p build-fuzz/logs build-fuzz/artifacts
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/support/lsan.supp
run_one() {  # run_one NAME
  local name=$1
  mkdir -p "build-fuzz/corpus/$name"
  nice -n 10 "build-fuzz/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -runs="$runs" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/${name}-" \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"build-fuzz/logs/$name.log" 2>&1
}
export -f run_one
export seconds runs
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' || status=$?

for name in "${targets[@]}"; do
  log=build-fuzz/logs/$name.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if grep -qE '^==[0-9]+==ERROR|runtime error|deadly signal|Test unit written' "$log"; then
    echo "FAULT $name: see $log"
    status=1
  else
    echo "ok    $name: ${executions:-?} executions"
  fi
done
exit "$status"
