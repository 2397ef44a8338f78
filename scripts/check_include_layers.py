#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Each folder may include its own headers and those of the folders it depends on. The order
runs from the platform at the bottom to the program at the top; within the engine:
core <- values <- schema, core <- compress, and all of these and crypto <- storage <- btree
<- table <- memory <- disk <- expressions <- local <- components <- executor <- statements <- query. The workbook folders use only the platform
and the digests of engine/crypto, and may use one another without forming a cycle. The program
sits on top of everything: app/schema and app/contract (no Qt), app/vessel (the data work below the
forms, no Qt), then app (the prompts and the shared controls), app/dialogs, app/reports and
app/main, each of which may include the ones before it. Only the program's Qt folders include Qt:
the platform, the engine, the workbook writer, app/schema and app/vessel never do.

Some folders reach below a layer only through a narrower one, although the order allows more: the
product code of engine/query works on tables through engine/table and engine/components, never
through the b-tree, disk, storage or memory engines, and that of engine/components never drives
the disk engine's record and BLOB managers itself. Their tests and test support may.
"""
import os
import re
import sys
from collections import defaultdict

BELOW = {
    "platform/rtl": [],
    "platform/compound_file": ["platform/rtl"],
    "platform/data": ["platform/rtl"],
    "engine/core": ["platform/rtl"],
    "engine/values": ["engine/core"],
    "engine/schema": ["engine/values"],
    "engine/compress": ["engine/core"],
    "engine/crypto": ["platform/rtl"],
    "engine/storage": ["engine/schema", "engine/compress", "engine/crypto"],
    "engine/btree": ["engine/storage"],
    "engine/table": ["engine/btree"],
    "engine/memory": ["engine/table"],
    "engine/disk": ["engine/memory"],
    "engine/expressions": ["engine/disk"],
    "engine/local": ["engine/expressions"],
    "engine/components": ["engine/local", "platform/data"],
    "engine/executor": ["engine/components"],
    "engine/statements": ["engine/executor"],
    "engine/query": ["engine/statements"],
}
WORKBOOK_BELOW = ["platform/rtl", "platform/compound_file", "engine/crypto"]
# The workbook folders from the bottom up: each may include the ones before it.
WORKBOOK_ORDER = ["workbook/common", "workbook/records", "workbook/formats", "workbook/formulas",
                  "workbook/drawing", "workbook/charts", "workbook/sheets", "workbook/book"]
# Folders at the top may include anything below them.
TOP = ("app", "bench", "fuzz")
# The program's folders from the bottom up: each may include the ones before it. The benchmarks
# stand above them all, since some measure the program's forms and reports.
APP_ORDER = ["app/schema", "app/contract", "app/vessel", "app", "app/dialogs", "app/reports", "app/main", "bench"]
# Folders that may include Qt headers (the benchmarks run the program's forms offscreen).
QT_FOLDERS = ("app", "app/dialogs", "app/reports", "app/main", "bench")
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](Q[A-Za-z]*/|Q[A-Z][A-Za-z]*[>"])', re.M)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Headers the product code of a folder may not include although the layer order allows them, with
# the narrower layer it goes through instead.
_BELOW_THE_TABLE_DATA = [(re.compile(r"^engine/(btree|disk|storage|memory)/"), "engine/table or engine/components")]
_THE_DISK_MANAGERS = [(re.compile(r"^engine/disk/disk_[a-z_]*_manager\.h$"), "the table data of engine/table")]
NARROWED = {
    "engine/executor": _BELOW_THE_TABLE_DATA,
    "engine/statements": _BELOW_THE_TABLE_DATA,
    "engine/query": _BELOW_THE_TABLE_DATA,
    "engine/local": _THE_DISK_MANAGERS,
    "engine/components": _THE_DISK_MANAGERS,
}


def closure(folder):
    seen, stack = set(), [folder]
    while stack:
        for lower in BELOW.get(stack.pop(), []):
            if lower not in seen:
                seen.add(lower)
                stack.append(lower)
    return seen


def folder_of(path):
    """The layer a file belongs to: test support in a testing/ folder and the programs in a program/
    folder belong to the folder above it."""
    folder = os.path.dirname(path)
    return os.path.dirname(folder) if os.path.basename(folder) in ("testing", "program") else folder


def is_test_code(path):
    """Tests, their support and the fuzz targets may include test support; product code never does."""
    name = os.path.basename(path)
    return (name.endswith("_test.cpp") or "/testing/" in path or path.startswith("fuzz/"))


def module_cycles(root):
    """A header and its source form one module; no two modules may include each other."""
    edges = defaultdict(set)
    for top in ("platform", "engine", "workbook", "app"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                stem, ending = os.path.splitext(name)
                if ending not in (".h", ".cpp") or stem.endswith("_test") or os.path.basename(directory) == "testing":
                    continue
                module = os.path.relpath(os.path.join(directory, stem), root)
                with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as handle:
                    for header in INCLUDE.findall(handle.read()):
                        other = os.path.splitext(header)[0]
                        if other != module:
                            edges[module].add(other)
    found, state = [], {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                found.append("modules include each other: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return found


def main(root):
    errors = []
    workbook_edges = defaultdict(set)
    for top in ("platform", "engine", "workbook", "app", "bench", "fuzz"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                source = os.path.relpath(path, root)
                folder = folder_of(source)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    text = handle.read()
                included = INCLUDE.findall(text)
                if QT_INCLUDE.search(text) and folder not in QT_FOLDERS:
                    errors.append(f"{source}: includes Qt outside the program's Qt folders")
                for header in included:
                    if "/testing/" in header and not is_test_code(source):
                        errors.append(f"{source}: product code includes the test support {header}")
                        continue
                    target = folder_of(header)
                    if not target or target == folder or not os.path.exists(os.path.join(root, header)):
                        continue
                    narrower = [way for pattern, way in NARROWED.get(folder, ()) if pattern.search(header)]
                    if narrower and not is_test_code(source):
                        errors.append(f"{source}: includes {header}; the product code of {folder} goes "
                                      f"through {narrower[0]}")
                        continue
                    if folder in APP_ORDER and target in APP_ORDER:
                        if APP_ORDER.index(target) > APP_ORDER.index(folder):
                            errors.append(f"{source}: includes {header} from a program layer above it")
                        continue
                    if folder.startswith(TOP) and not target.startswith(TOP):
                        continue
                    # The benchmarks measure the program's work too.
                    if folder == "bench" and target in APP_ORDER:
                        continue
                    if folder.startswith("workbook/"):
                        if target.startswith("workbook/"):
                            workbook_edges[folder].add(target)
                            if (folder in WORKBOOK_ORDER and target in WORKBOOK_ORDER
                                    and WORKBOOK_ORDER.index(target) > WORKBOOK_ORDER.index(folder)):
                                errors.append(f"{source}: includes {header} from a layer above it")
                            continue
                        allowed = set(WORKBOOK_BELOW) | closure("platform/compound_file")
                    elif folder in BELOW:
                        allowed = closure(folder)
                    else:
                        errors.append(f"{source}: folder {folder} has no place in the layer order")
                        break
                    if target not in allowed:
                        errors.append(f"{source}: includes {header} from a layer above or beside it")
    errors.extend(module_cycles(root))
    # No cycles among the workbook folders.
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in workbook_edges.get(node, ()):
            if state.get(nxt) == 1:
                errors.append("workbook folders include each other in a cycle: " + " -> ".join(trail + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in list(workbook_edges):
        if node not in state:
            visit(node, [node])
    for line in errors:
        print(line)
    print(f"{len(errors)} upward includes or include cycles")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
