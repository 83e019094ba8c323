#!/usr/bin/env bash
# run_fuzzers.sh - builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   fuzz/run_fuzzers.sh [seconds] [target...]
#
# Each target (default: all fuzz/*_fuzz.cc) runs for the given seconds (default
# 30, or HSUM_FUZZ_SECONDS) on a scratch copy of fuzz/corpus/<target>/, so the
# committed seeds never grow. Prints the executions of every target and fails
# when any of them finds a crash, a leak or a hang; the input that caused it is
# kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${HSUM_FUZZ_SECONDS:-30}}
shift || true
build=${HSUM_FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHSUM_BUILD_FUZZ=ON -DHSUM_BUILD_TESTS=OFF -DHSUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cc; do
    targets+=("$(basename "$source" .cc)")
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  corpus="$scratch/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then
    cp fuzz/corpus/"$name"/* "$corpus"/
  fi
  log="$build/$target.log"
  status=0
  # -timeout turns a hang into a failure; one input never needs seconds.
  "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$target-" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    printf '%-20s %10s executions in %ss\n' "$target" "${runs:-?}" "$seconds"
  else
    printf '%-20s FAILED (exit %s) after %s executions; log: %s\n' "$target" "$status" \
      "${runs:-?}" "$log"
    grep -E -A8 'invariant broken|ERROR:|runtime error|what\(\)' "$log" | head -n 40 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
