#!/usr/bin/python3
"""The peer of workbook_write_bench: Python's xlwt builds and saves the same workbook (20 sheets
of 100 rows x 250 columns of short texts, bold labels in column 0, widths 9000 and 4000) and
prints the seconds that took, without the interpreter's start.

With "durable" after the sizes it saves as our writer does: into a new file beside the target,
on the disk (fdatasync) before that file replaces the target."""
import os
import sys
import time

import xlwt


def main():
    path, sheets, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    durable = len(sys.argv) > 5 and sys.argv[5] == "durable"
    start = time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    bold = xlwt.easyxf("font: bold on")
    for s in range(sheets):
        sheet = book.add_sheet("Engine %d" % (s + 1))
        sheet.col(0).width = 9000
        for c in range(1, cols):
            sheet.col(c).width = 4000
        for r in range(rows):
            sheet.write(r, 0, "Label %d" % r, bold)
            for c in range(1, cols):
                sheet.write(r, c, str((r * cols + c) % 1000))
    if durable:
        beside = path + ".new"
        with open(beside, "wb") as target:
            book.save(target)
            target.flush()
            os.fdatasync(target.fileno())
        os.replace(beside, path)
    else:
        book.save(path)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
