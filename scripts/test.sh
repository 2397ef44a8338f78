#!/usr/bin/env bash
# Installs what is missing, builds the main configuration (Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors) and runs
# every test, including the replay of the saved fuzz corpus. The product
# libraries are also compiled, not run, with clang, so that both compilers keep
# accepting the code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)

# clang: libraries only, no optimisation, no debug information: the cheapest build
# that still shows clang's errors and warnings.
clang_build="$root/build/clang-check"
cmake -S "$root" -B "$clang_build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
  -DKORVEX_WERROR=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=OFF
cmake --build "$clang_build" -j "$jobs"

build="$root/build/debug-sanitize"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON -DKORVEX_WERROR=ON \
  -DKORVEX_BUILD_TESTS=ON -DKORVEX_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
cd "$build"
exec ctest --output-on-failure -j "$jobs" --timeout 600
