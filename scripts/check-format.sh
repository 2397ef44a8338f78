#!/usr/bin/env bash
# Checks, without changing any file, that every tracked C++ file is laid out as the project's
# .clang-format says. Lists the files that differ and exits non-zero when there are any;
# `clang-format -i <file>` lays a file out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

clang_format=${CLANG_FORMAT:-clang-format}
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if ((${#files[@]} == 0)); then
  echo "Format check: no C++ files are tracked in $root" >&2
  exit 1
fi

# One run over every file: each difference is reported as "<file>:<line>:<column>: error: ...".
status=0
report=$("$clang_format" --dry-run -Werror --style=file "${files[@]}" 2>&1) || status=$?
differing=$(sed -n -E 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*$/\1/p' <<<"$report" | sort -u)

if [[ -n $differing ]]; then
  echo "These files differ from .clang-format (lay them out with clang-format -i):" >&2
  sed 's/^/  /' <<<"$differing" >&2
  exit 1
fi
if ((status != 0)); then
  # clang-format failed for another reason (a missing or unreadable .clang-format, say).
  echo "$report" >&2
  exit "$status"
fi
echo "Format check: ${#files[@]} files follow .clang-format."
