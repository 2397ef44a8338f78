#!/usr/bin/python3
"""The peer of formula_bench: Python's xlwt parses and writes the same formula cells (one sheet,
the given number of cells in rows of the given width) and prints the seconds that took, without
the interpreter's start."""
import sys
import time

import xlwt


def cell_formula(row, col):
    r = str(row + 1)
    kind = col % 4
    if kind == 0:
        return "SUM(A%s:C%s)*2+ROUND(D%s/3,2)" % (r, r, r)
    if kind == 1:
        return 'IF(A%s>0,B%s-C%s,"low")' % (r, r, r)
    if kind == 2:
        return "AVERAGE($A$1:$D$10)-MIN(B1:B%s)^2" % r
    return '-A%s*1.5&" ppm"' % r


def main():
    path, cells, width = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    start = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for i in range(cells):
        row, col = divmod(i, width)
        sheet.write(row, col, xlwt.Formula(cell_formula(row, col)))
    book.save(path)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
