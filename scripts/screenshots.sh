#!/usr/bin/env bash
# Renders every page of the main window and every dialog into PNG files under Xvfb, for a person
# to look at: scripts/screenshots.sh [folder] (default build/screenshots). The program runs with a
# data folder of its own, so it neither meets a running copy nor touches the user's databases.
# Not part of test.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/install-missing.sh" xvfb xauth

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target korvex_screenshots

out=${1:-"$root/build/screenshots"}
mkdir -p "$out"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/korvex_screenshots" "$out"
echo "Screenshots in $out"
