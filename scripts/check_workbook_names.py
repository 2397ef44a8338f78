#!/usr/bin/python3
"""Compares the print ranges and named ranges that LibreOffice reads from a workbook (its flat
ODS form) with the lines of a fixture's names expectation (written by the formula readback test).

  check_workbook_names.py <file.fods> <expected.names>

Each line of the expectation is "print-range <table> <range>" or "named-range <name> <range>",
in LibreOffice's own spelling of the ranges.
"""
import sys
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"


def attribute(element, name):
    return element.get("{%s}%s" % (TABLE, name))


def main():
    root = ET.parse(sys.argv[1]).getroot()
    found = []
    for table in root.iter("{%s}table" % TABLE):
        ranges = attribute(table, "print-ranges")
        if ranges:
            found.append("print-range %s %s" % (attribute(table, "name"), ranges))
    for named in root.iter("{%s}named-range" % TABLE):
        found.append("named-range %s %s" % (attribute(named, "name"), attribute(named, "cell-range-address")))
    with open(sys.argv[2], encoding="utf-8") as f:
        expected = [line.rstrip("\n") for line in f if line.strip()]
    problems = [line for line in expected if line not in found]
    for line in problems:
        print("LibreOffice lacks %r; it read %r" % (line, found))
    print("%s: %d names, %s" % (sys.argv[2], len(expected), "alike" if not problems else "DIFFERENCES"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
