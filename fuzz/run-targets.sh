#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the seconds given, as many at once as asked.
# Every target runs even when another fails; the failed ones are named at the end and the
# exit status is then 1. Each target writes its output to BUILD/fuzz-logs/<target>.log, its
# corpus to BUILD/corpus/<target>/ and what it finds to BUILD/artifacts/<target>/.
# Usage: fuzz/run-targets.sh BUILD SECONDS JOBS
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-1}
logs=$build/fuzz-logs
mkdir -p "$logs"

run_target() {
  local target=$1 name seeds=()
  name=$(basename "$target")
  if [ -d "fuzz/seeds/${name#fuzz_}" ]; then seeds=("fuzz/seeds/${name#fuzz_}")
  elif [ -d "$build/seeds/${name#fuzz_}" ]; then seeds=("$build/seeds/${name#fuzz_}"); fi
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  # libFuzzer's own memory limit stays at its default of 2048 MB: the targets lower the
  # picture budget so that no input comes near it. An input that runs 30 s is a hang.
  "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=30 \
    -artifact_prefix="$build/artifacts/$name/" "$build/corpus/$name" "${seeds[@]}" \
    >"$logs/$name.log" 2>&1
  local status=$?
  echo "$status" >"$logs/$name.status"
  if [ "$status" -eq 0 ]; then
    echo "== $name: passed ($(grep -o 'Done [0-9]* runs' "$logs/$name.log" | tail -1))"
  else
    echo "== $name: FAILED (exit $status), log $logs/$name.log"
    grep -E '^(==[0-9]+==|SUMMARY|artifact_prefix|Test unit written|MS: )' "$logs/$name.log" | tail -5
  fi
}

targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
echo "== ${#targets[@]} fuzz targets, $seconds s each, $jobs at a time"

rm -f "$logs"/*.status
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  [ "$(cat "$logs/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "== every fuzz target passed"
