#!/usr/bin/python3
"""Compares the per-sheet CSV files of LibreOffice and Gnumeric with a workbook fixture's
expectation (written by the readback test).

  compare_workbook_csv.py <expected.json> <libreoffice-prefix> <gnumeric-prefix>

LibreOffice names its files <prefix>-<sheet name>.csv, Gnumeric <prefix>.<sheet number>.csv.
Texts compare exactly, numbers by value, Booleans as TRUE/FALSE (or 1/0), errors by their text, blanks as
empty fields; a field the expectation does not hold must be empty. A formula cell holds a Python
expression: the reader's value must equal what Python computes for it.
"""
import csv
import glob
import json
import os
import sys

ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?",
          0x24: "#NUM!", 0x2A: "#N/A"}


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def matches(kind, want, got):
    if kind == "formula":
        value = eval(want, {"__builtins__": {"round": round, "len": len, "str": str}})
        if isinstance(value, bool):
            return matches("bool", value, got)
        if isinstance(value, str):
            return got == value
        # Python's str of a whole float ends in ".0"; the readers print "7".
        return matches("number", float(value), got)
    if kind == "text":
        return got == want
    if kind == "number":
        try:
            value = float(got)
        except ValueError:
            return False
        return abs(value - want) <= 1e-9 * max(1.0, abs(want))
    if kind == "bool":
        # LibreOffice keeps a Boolean cell of the General format as the number 1 or 0.
        return got.upper() in (("TRUE", "1") if want else ("FALSE", "0"))
    if kind == "error":
        return got == ERRORS.get(want)
    return got == ""


def compare(reader, path, sheet):
    problems = []
    if not os.path.exists(path):
        return ["%s: no file %s" % (reader, os.path.basename(path))]
    rows = read_csv(path)
    want = {(r, c): (kind, value) for r, c, kind, value, _bold in sheet["cells"]}
    for r, row in enumerate(rows):
        for c, field in enumerate(row):
            if (r, c) not in want and field != "":
                problems.append("%s sheet %r cell %r: unexpected %r" % (reader, sheet["name"], (r, c), field))
    for (r, c), (kind, value) in sorted(want.items()):
        got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
        if not matches(kind, value, got):
            problems.append("%s sheet %r cell %r: read %r, expected %s %r"
                            % (reader, sheet["name"], (r, c), got[:60], kind, value if kind != "text" else value[:60]))
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        expected = json.load(f)
    lo_prefix, gn_prefix = sys.argv[2], sys.argv[3]
    problems = []
    sheets = expected["sheets"]
    for index, sheet in enumerate(sheets):
        # A workbook of one sheet gives LibreOffice's plain <prefix>.csv, or a file named by the
        # sheet name LibreOffice makes up for an Excel 4.0 worksheet file, which keeps none.
        lo = "%s-%s.csv" % (lo_prefix, sheet["name"])
        if len(sheets) == 1 and not os.path.exists(lo):
            named = glob.glob(glob.escape(lo_prefix) + "-*.csv")
            lo = named[0] if len(named) == 1 else lo_prefix + ".csv"
        problems += compare("LibreOffice", lo, sheet)
        problems += compare("Gnumeric", "%s.%d.csv" % (gn_prefix, index), sheet)
    cells = sum(len(s["cells"]) for s in sheets)
    for line in problems[:40]:
        print(line)
    if len(problems) > 40:
        print("... %d differences in all" % len(problems))
    print("%s: %d sheets, %d cells, %s" % (os.path.basename(sys.argv[1]), len(sheets), cells,
                                          "alike in both readers" if not problems else "DIFFERENCES"))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
