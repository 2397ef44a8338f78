#!/usr/bin/python3
"""Reads a workbook written by the sample extract with olefile and xlrd and prints one line per
item: "STREAM <name>" for the streams of the compound document, then per sheet "SHEET <name>",
"WIDTH <column> <width>" and "CELL <row> <column> <bold|plain> <text>" for its text cells; any
other kind of cell prints "OTHER <row> <column>"."""
import sys

import olefile
import xlrd


def main(path):
    out = []
    with olefile.OleFileIO(path) as ole:
        out += ["STREAM " + "/".join(entry) for entry in ole.listdir()]
    book = xlrd.open_workbook(path, formatting_info=True)
    for sheet in book.sheets():
        out.append("SHEET " + sheet.name)
        for col, info in sorted(sheet.colinfo_map.items()):
            out.append("WIDTH %d %d" % (col, info.width))
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                if cell.ctype != xlrd.XL_CELL_TEXT:
                    out.append("OTHER %d %d" % (row, col))
                    continue
                bold = book.font_list[book.xf_list[cell.xf_index].font_index].bold
                out.append("CELL %d %d %s %s" % (row, col, "bold" if bold else "plain", cell.value))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
