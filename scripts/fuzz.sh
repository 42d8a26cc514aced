#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs each
# target over its seed corpus and its regression inputs, then fuzzes it for a bounded time with a
# memory limit per input. Any crash, leak, broken invariant, timeout or out-of-memory fails the run;
# the input that caused it is left in build/fuzz/artifacts.
#   bash scripts/fuzz.sh                  every target, FUZZ_RUNS inputs (default 20000) each, at most
#                                         FUZZ_SECONDS (default 60)
#   bash scripts/fuzz.sh rowset_xml 600   one target for ten minutes, without a bound on inputs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# A fixed seed and a fixed number of inputs: the same build meets the same inputs on every machine
# (a slower one at most a prefix of them, when the time bound ends it first).
seconds="${2:-${FUZZ_SECONDS:-60}}"
runs="${FUZZ_RUNS:-20000}"
[[ $# -ge 2 ]] && runs=-1
if [[ $# -ge 1 ]]; then
  targets=("$1")
else
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
failed=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for target in "${targets[@]}"; do
  bin="build/fuzz/fuzz/fuzz_$target"
  # Each target's temporary files go to a folder of its own (in memory where there is one, since
  # settings files are synced at every write), removed after it even when the target crashed.
  scratch="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
  export TMPDIR="$scratch"
  options=(-seed=1 -rss_limit_mb=1024 -malloc_limit_mb=1024 -timeout=10 -artifact_prefix="$artifacts/$target-")
  [[ -f "fuzz/dict/$target.dict" ]] && options+=(-dict="fuzz/dict/$target.dict")
  log="$artifacts/$target.log"
  status=0
  echo "== $target: seeds and regressions"
  folders=("fuzz/corpus/$target")
  [[ -d "fuzz/regressions/$target" ]] && folders+=("fuzz/regressions/$target")
  mapfile -t inputs < <(find "${folders[@]}" -type f ! -name README.md | sort)
  "$bin" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?
  if [[ $status -eq 0 ]]; then
    echo "== $target: fuzzing ($runs inputs, at most ${seconds}s)"
    # New inputs go to a scratch folder; the corpus in the tree stays as written.
    work="$(mktemp -d)"
    "$bin" "${options[@]}" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 "$work" "fuzz/corpus/$target" \
      >"$log" 2>&1 || status=$?
    rm -rf "$work"
  fi
  rm -rf "$scratch"
  grep -aE "^Done|stat::number_of_executed_units|ERROR|invariant|SUMMARY" "$log" || true
  if [[ $status -ne 0 ]]; then
    echo "fuzz target $target failed (exit $status); its log and input are in $artifacts" >&2
    failed=1
  fi
done
if [[ $failed -ne 0 ]]; then exit 1; fi
echo "every fuzz target passed"
