#!/usr/bin/python3
"""Outside reader of formula tokens for the tests, through xlrd.

  functions   prints "number<TAB>name" for every row of xlrd's built-in function list
  decompile   reads hexadecimal token lists, one a line, and prints xlrd's text of each
"""
import os
import sys

from xlrd import formula


class Book:
    """What xlrd's formula decompiler asks of a workbook without 3-D references."""
    biff_version = 80
    logfile = open(os.devnull, "w")
    name_obj_list = []
    _externsheet_info = []
    _supbook_types = []
    _sheet_names = []
    datemode = 0


def main():
    if sys.argv[1] == "functions":
        for number, row in sorted(formula.func_defs.items()):
            print("%d\t%s" % (number, row[0]))
    elif sys.argv[1] == "decompile":
        for line in sys.stdin:
            data = bytes.fromhex(line.strip())
            try:
                text = formula.decompile_formula(Book(), data, len(data), fmlatype=formula.FMLA_TYPE_CELL,
                                                 browx=0, bcolx=0)
            except Exception as error:  # the test shows which line xlrd refused
                text = "ERROR %s" % error
            print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
