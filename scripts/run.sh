#!/usr/bin/env bash
# Installs what is missing, makes a Release build and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

program="$build/app/korvex"
if [[ -x "$program" ]]; then
  exec "$program" "$@"
fi
echo "Built the engine libraries and benchmarks in $build."
echo "There is no program to start yet: the KORVEX application has not been built."
