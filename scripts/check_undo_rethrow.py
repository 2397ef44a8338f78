#!/usr/bin/env python3
"""Fails when product code gains a hand-written undo block: `catch (...) { ...; throw; }`.

Error paths undo their work through scope guards (rtl::ScopeGuard and the named guards), so that
the undo runs on every way out and the straight-line code says what it does. A `catch (...)`
stays only at a boundary that must not let an exception pass (a destructor, a guard, the
program's handler guard, a loop that logs and goes on), and such a block does not rethrow.

Tests, test support, benchmarks and fuzz targets are not product code and are not checked.
"""
import os
import re
import sys

SOURCE_FOLDERS = ("platform", "engine", "workbook", "app")
CATCH_ALL = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{")
RETHROW = re.compile(r"\bthrow\s*;")


def strip_comments_and_strings(text):
    """Blanks comments and literals, keeping offsets, so that braces inside them do not count."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out[i:j] = " " * (j - i)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out[i:j] = [ch if ch == "\n" else " " for ch in text[i:j]]
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):  # digit separator 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out[i + 1:j] = " " * max(0, j - i - 1)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def undo_and_rethrow_blocks(text):
    clean = strip_comments_and_strings(text)
    found = []
    for match in CATCH_ALL.finditer(clean):
        depth, j = 1, match.end()
        while j < len(clean) and depth:
            depth += {"{": 1, "}": -1}.get(clean[j], 0)
            j += 1
        body = clean[match.end():j - 1]
        if RETHROW.search(body):
            found.append(text.count("\n", 0, match.start()) + 1)
    return found


def main(root):
    failures = []
    for folder in SOURCE_FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            rel_dir = os.path.relpath(dirpath, root)
            if "/testing" in "/" + rel_dir:
                continue
            for name in files:
                if not name.endswith((".cpp", ".h")) or name.endswith("_test.cpp"):
                    continue
                rel = os.path.join(rel_dir, name)
                lines = undo_and_rethrow_blocks(open(os.path.join(root, rel), encoding="utf-8").read())
                if lines:
                    failures.append(f"{rel}: catch (...) that rethrows at line(s) {', '.join(map(str, lines))}")
    if failures:
        print("Undo through a scope guard instead of catch (...) { ...; throw; }:")
        print("\n".join(failures))
        return 1
    print("No undo-and-rethrow blocks in product code.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
