#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the program need,
# only those that are missing. Shared by run.sh and test.sh.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang                        # second compiler of test.sh; libFuzzer of fuzz.sh
  clang-format                 # layout check of test.sh (scripts/check-format.sh)
  lld                          # the faster linker the build takes where present
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev zlib1g-dev libbz2-dev
  python3                      # outside oracles of the tests (zlib, bz2, base64, datetime, decimal)
  locales                      # locale sources the tests compile into a private LOCPATH
  nettle-dev                   # cipher and digest cross-checks of the tests
  sqlite3 libsqlite3-dev       # LIKE and expression differential tests, benchmark peer
  python3-olefile python3-xlrd # outside readers of the compound documents and workbooks written
  python3-msoffcrypto-tool     # opens the workbooks written with a write password
  python3-xlwt                 # peer of the workbook benchmark
  ccache                       # keeps compiled objects between builds (test.sh uses it where present)
  qt6-base-dev qt6-charts-dev  # the Qt program: Widgets, PrintSupport and Charts
  libqt6opengl6-dev            # Qt Charts' CMake package needs Qt OpenGL (a recommendation of qt6-base-dev)
  fonts-liberation             # the program's fonts, also under Xvfb and the offscreen platform
)

"$(dirname "${BASH_SOURCE[0]}")/install-missing.sh" "${packages[@]}"
