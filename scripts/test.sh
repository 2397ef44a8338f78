#!/usr/bin/env bash
# Installs what is missing, builds the main configuration (Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors) and runs
# every test, including the replay of the saved fuzz corpus and the include-layer
# check. Beside that build, g++ checks the benchmarks and the seed makers, which the
# sanitized build does not compile, without generating code; the libraries and the
# benchmarks themselves are built with g++ by run.sh's Release build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
# What only the tests and scripts/screenshots.sh use: Xvfb, and readers of PDF, pictures and workbooks.
"$root/scripts/install-missing.sh" xvfb xauth poppler-utils python3-pil python3-xlrd

jobs=$(nproc)

# ccache keeps compiled objects between runs and between work trees. Objects that use the
# precompiled GoogleTest headers are cached only with this sloppiness; the depend mode takes the
# headers from the compiler's own dependency output instead of running the preprocessor again.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
fi

# g++: syntax and warnings only, no code, of what the sanitized build below does not compile: the
# benchmarks (all in one unity batch, bench/CMakeLists.txt; their file-local names therefore differ
# from one another) and the seed makers. They include the headers of every library, so g++ still
# parses those and the templates the benchmarks use; the libraries' own sources are left to clang
# here (checking them too took a sixth of this script's time): run.sh's Release build compiles
# them with g++, each source alone, which also proves that every file includes what it uses, and
# `cmake --build build/gcc-check` checks every library as well, each in one unity batch.
gcc_build="$root/build/gcc-check"
gcc_check_objects() {
  cmake -S "$root" -B "$gcc_build" -G Ninja --log-level=WARNING \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE= \
    -DKORVEX_SYNTAX_ONLY=ON -DKORVEX_WERROR=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_BUILD_BENCH=ON \
    -DKORVEX_UNITY_LIBS=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 \
    -DKORVEX_LIBRARY_BATCH_SIZE=0 -DKORVEX_BENCH_BATCH_SIZE=0
  # The objects of bench/ and fuzz/ alone: their compile steps need no library built first.
  local objects
  mapfile -t objects < <(ninja -C "$gcc_build" -t targets all | sed -n -E 's#^((bench|fuzz)/CMakeFiles/[^:]+\.o):.*#\1#p')
  ninja -C "$gcc_build" -j 1 "${objects[@]}"
}
# The check, its configure step included, runs one step at a time beside the sanitized build below,
# not before it: the two configure steps use one core each, and one of the check's few objects
# takes most of its time, which left a core idle for half of the check.
gcc_check_objects &
gcc_check=$!

# The sanitized build is clang's: it compiles these sources with both sanitizers in well under half
# of g++'s time. Line tables only (-g1): the sanitizers' reports still name file and line, and the
# build spends less on debug information. The test programs' own code carries none
# (KORVEX_TEST_LINE_TABLES), a seventh less of their compile time: a report names the file and
# line of each frame in the libraries' sources, and a frame in a test body (or in an inline
# function the linker took from a test's object) by its function. The program's tests parse the
# Qt headers, GoogleTest's and the engine headers of the forms once, precompiled: they are most of
# each of their translation units.
build="$root/build/debug-sanitize"
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKORVEX_SANITIZE=ON -DKORVEX_WERROR=ON -DKORVEX_UNITY_LIBS=ON -DKORVEX_PRECOMPILE_HEADERS=ON \
  -DKORVEX_BUILD_TESTS=ON -DKORVEX_BUILD_BENCH=OFF -DKORVEX_TEST_LINE_TABLES=OFF
build_status=0
cmake --build "$build" -j "$jobs" || build_status=$?
# Both builds' faults are shown before the script stops for either.
wait "$gcc_check"
((build_status == 0)) || exit "$build_status"
cd "$build"
# The program's widget tests draw on Qt's offscreen platform: no display is needed. Each test
# program runs in a few shards (KORVEX_TEST_SHARDS), not in a process per test case.
export QT_QPA_PLATFORM=offscreen
# The engine syncs every commit, and the tests commit thousands of times: on a disk, most of their
# time is spent waiting for those syncs. Their files go to a memory file system where there is one
# with room; the crash tests make their power losses and killed writers themselves and need no disk.
# The folder is open to all as /tmp is: some tests drop to an unprivileged user.
if memory_room=$(df --output=avail -k /dev/shm 2>/dev/null | tail -n 1) && ((memory_room > 1024 * 1024)); then
  test_files=$(mktemp -d /dev/shm/korvex-tests.XXXXXX)
  chmod 1777 "$test_files"
  trap 'rm -rf "$test_files"' EXIT
  export TMPDIR=$test_files
fi
# CTest's summary stays the last line: the folder is removed silently after it.
ctest --output-on-failure -j "$jobs" --timeout 600
