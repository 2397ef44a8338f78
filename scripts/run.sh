#!/usr/bin/env bash
# Installs what is missing (the Qt packages among it), makes a Release build and starts the program,
# build/release/app/korvex. Without a display (neither DISPLAY nor WAYLAND_DISPLAY) it only builds
# and says how to start the program under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

program="$build/app/korvex"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Built $program."
  echo "KORVEX Onboard Software needs a display; without one, start it under Xvfb: xvfb-run -a scripts/run.sh"
  exit 0
fi
exec "$program" "$@"
