#!/usr/bin/env bash
# Runs the SQLite differential tests of the query layer over many seeds, far more than the slice
# CTest runs: the join shapes (derived tables, correlated subqueries in chains of joins, TOP with
# ORDER BY, self-joins, GROUP BY with ORDER BY positions, COUNT(*) over cross joins) over a range
# of seeds, and sessions of the statement generator (changes, transactions, set operations). Every
# query runs with the engine's fast paths off and on (TQVXEngineOptions), and both must agree.
#
#   scripts/sql-differential.sh [first seed, default 1] [last seed, default 200] [jobs, default 2]
#                               [sessions, default 10]
#
# Builds the query tests in the main configuration (Debug with the sanitizers, build/debug-sanitize)
# and splits the seeds over the given number of processes. Every statement whose rows differ
# from SQLite's is printed with its seed; a seed replays alone as
#   KORVEX_SQL_DIFF_SEEDS=<seed>-<seed> build/debug-sanitize/engine/query/korvex_engine_query_test \
#     --gtest_filter='*GeneratedJoinShapes*'
# and a session as KORVEX_SQL_DIFF_SESSIONS=<n>-<n> with --gtest_filter='*GeneratedStatements*'.
# Closes with the strategies the queries' plans met (plan_text.h), counted with the fast paths off
# and with them on. Exits with 1 when any statement differs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
first=${1:-1}
last=${2:-200}
jobs=${3:-2}
sessions=${4:-10}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
fi
build="$root/build/debug-sanitize"
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKORVEX_SANITIZE=ON -DKORVEX_WERROR=ON -DKORVEX_UNITY_LIBS=ON \
  -DKORVEX_BUILD_TESTS=ON -DKORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target korvex_engine_query_test

program="$build/engine/query/korvex_engine_query_test"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
count=$((last - first + 1))
per_job=$(((count + jobs - 1) / jobs))
pids=()
for ((job = 0; job < jobs; ++job)); do
  from=$((first + job * per_job))
  to=$((from + per_job - 1))
  ((to > last)) && to=$last
  ((from > last)) && break
  KORVEX_SQL_DIFF_SEEDS="$from-$to" "$program" --gtest_filter='*GeneratedJoinShapes*' >"$logs/$job.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
# The sessions run after the join shapes, in one process.
if ((sessions > 0)); then
  KORVEX_SQL_DIFF_SESSIONS="0-$((sessions - 1))" "$program" --gtest_filter='*GeneratedStatements*' \
    >"$logs/sessions.log" 2>&1 || status=1
fi
# The failures with their statements, then one line per process: its seeds and counts.
grep -h -A40 '^seed [0-9]*:' "$logs"/*.log | grep -v '^\[' || true
grep -h -B2 -A30 'Failure' "$logs/sessions.log" 2>/dev/null | grep -v '^\[' || true
grep -h '^seeds \|^session ' "$logs"/*.log
awk '/^seeds |^session / { statements += $3; differ += $(NF - 1) }
     END { printf "all: %d statements, %d differ\n", statements, differ }' "$logs"/*.log
# The strategies the queries' plans met, added up over the processes: one line with the fast
# paths off, one with them on.
awk '/^strategies (off|on):/ {
       setting = $2; sub(":", "", setting)
       for (i = 3; i <= NF; ++i) {
         split($i, pair, "=")
         if (!(pair[1] in seen)) { seen[pair[1]] = 1; names[++count] = pair[1] }
         sum[setting, pair[1]] += pair[2]
       }
     }
     END {
       for (s = 1; s <= 2 && count > 0; ++s) {
         setting = s == 1 ? "off" : "on"
         line = "strategies " setting ":"
         for (i = 1; i <= count; ++i) line = line " " names[i] "=" sum[setting, names[i]] + 0
         print line
       }
     }' "$logs"/*.log
exit $status
