#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each in turn, one core at a time, for the given number of seconds.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]   (target: e.g. like_matcher)
#
# New interesting inputs collect in build/fuzz/corpus/<target>/; a crash, leak, hang or failed
# property is kept in build/fuzz/findings/<target>/ and the run goes on to the end of its time.
# Copy an input into fuzz/corpus/<target>/ to have CTest replay it from then on (only inputs
# that pass: the replay must stay green). Exits with 1 when anything was found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEX_SANITIZE=ON -DKORVEX_FUZZ=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${KORVEX_FUZZ_BUILD_JOBS:-2}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzzer}")
  done
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
found=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings" "$root/fuzz/corpus/$target"
  # Whole database files with a table are longer than the 4 KiB the other targets need.
  max_len=4096
  [[ $target == disk_table_file ]] && max_len=16384
  # Formula texts reach the encoder at any length up to 1 MB.
  [[ $target == formula_text ]] && max_len=1048576
  # A target with a word list (fuzz/<target>.dict) has its words spliced into the inputs.
  dictionary=()
  [[ -f $root/fuzz/$target.dict ]] && dictionary=(-dict="$root/fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  # -fork=1 with -ignore_*: one job at a time that restarts after a finding, so that a known
  # fault does not end the run of a target before its time.
  "$build/fuzz/${target}_fuzzer" "$corpus" "$root/fuzz/corpus/$target" \
    -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=512 -max_len="$max_len" "${dictionary[@]}" \
    -artifact_prefix="$findings/" >"$build/$target.log" 2>&1 || true
  # The last status line: executions, coverage, corpus size, findings.
  grep -E "^#[0-9]+: cov:" "$build/$target.log" | tail -1 || true
  count=$(find "$findings" -type f | wc -l)
  if ((count > 0)); then
    echo "   $count finding(s) in $findings (log: $build/$target.log)"
    found=1
  fi
done
exit $found
