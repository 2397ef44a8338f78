#!/usr/bin/python3
"""Outside reader of the workbooks the tests write.

  read_workbook.py check <file.xls> <expected.json>
      Opens the file with olefile in strict mode and with xlrd (formatting_info=True) and
      compares sheet names and order, every cell (kind, value), bold by cell, column widths
      and merged areas with the expectation, and where the expectation names them the BIFF
      version, the code page and number formats by cell. A plain file (no compound document)
      is an Excel 4 worksheet, read with the expectation's "encoding". Prints one line per
      difference; exit status 0 when there is none.
  read_workbook.py stream <file.xls>
      Writes the bytes of the "Workbook" (or Excel 5 "Book") stream to standard output
      (olefile, strict mode).
  read_workbook.py dump <file.xls>
      Runs xlrd.dump over the file; exit status 0 when it reads to the end.
  read_workbook.py links <file.xls>
      Prints one JSON line per hyperlink as xlrd (formatting_info=True) reads it: sheet name,
      first and last row and column, type, url_or_path, textmark, desc and quicktip; and a line
      "xlrd warned: ..." when xlrd wrote anything to its log.
  read_workbook.py notes <file.xls>
      Prints one line per cell comment as xlrd (formatting_info=True) reads it: sheet, row,
      column, author and text joined by "|", after a line for anything xlrd warned.
  read_workbook.py inflate <packed> <original>
      Exit status 0 when the zlib stream in packed inflates to the bytes of original.
  read_workbook.py names <file.xls>
      Prints one line per defined name as xlrd evaluates it: name, built-in flag, scope, and
      the areas it refers to (first and last sheet, rows and columns, xlrd's half-open ranges).
"""
import io
import json
import sys

import olefile
import xlrd


def open_strict(path):
    # Every defect olefile can report counts: DEFECT_INCORRECT raises on anything malformed.
    return olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)


def kind_and_value(cell):
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return "text", cell.value
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return "number", cell.value
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "bool", int(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return "error", int(cell.value)
    if cell.ctype == xlrd.XL_CELL_BLANK:
        return "blank", None
    return "empty", None


def check(path, expected_path):
    problems = []
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    stream = expected.get("stream", "Workbook")
    if olefile.isOleFile(path):
        ole = open_strict(path)
        streams = ["/".join(entry) for entry in ole.listdir()]
        if streams != [stream]:
            problems.append("streams %r, expected only %r" % (streams, stream))
        ole.close()
    elif stream is not None:
        problems.append("not a compound document")
    log = io.StringIO()
    book = xlrd.open_workbook(path, formatting_info=True, logfile=log,
                              encoding_override=expected.get("encoding"))
    for key, got in (("biff_version", book.biff_version), ("codepage", book.codepage)):
        if key in expected and got != expected[key]:
            problems.append("%s %r, expected %r" % (key, got, expected[key]))
    names = book.sheet_names()
    want_names = [s["name"] for s in expected["sheets"]]
    if names != want_names:
        problems.append("sheet names %r, expected %r" % (names, want_names))
    for index, want in enumerate(expected["sheets"]):
        if index >= book.nsheets:
            break
        sheet = book.sheet_by_index(index)
        got_cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                kind, value = kind_and_value(cell)
                if kind == "empty":
                    continue
                font = book.font_list[book.xf_list[cell.xf_index].font_index]
                got_cells[(r, c)] = (kind, value, bool(font.bold) and font.weight == 700)
        want_cells = {(r, c): (kind, value, bool(bold)) for r, c, kind, value, bold in want["cells"]}
        for key in sorted(set(got_cells) | set(want_cells)):
            if got_cells.get(key) != want_cells.get(key):
                problems.append("sheet %r cell %r: read %r, expected %r"
                                % (want["name"], key, got_cells.get(key), want_cells.get(key)))
        for col, width in want.get("colwidths", []):
            info = sheet.colinfo_map.get(col)
            got = info.width if info is not None else None
            if got != width:
                problems.append("sheet %r column %d width %r, expected %r" % (want["name"], col, got, width))
        for key, breaks in (("hbreaks", sheet.horizontal_page_breaks), ("vbreaks", sheet.vertical_page_breaks)):
            if key in want and [list(b) for b in breaks] != want[key]:
                problems.append("sheet %r %s %r, expected %r" % (want["name"], key, breaks, want[key]))
        for r, c, text in want.get("formats", []):
            got = book.format_map[book.xf_list[sheet.cell_xf_index(r, c)].format_key].format_str
            if got != text:
                problems.append("sheet %r cell %r format %r, expected %r" % (want["name"], (r, c), got, text))
        got_merged = sorted(tuple(m) for m in sheet.merged_cells)
        want_merged = sorted(tuple(m) for m in want.get("merged", []))
        if got_merged != want_merged:
            problems.append("sheet %r merged %r, expected %r" % (want["name"], got_merged, want_merged))
    warnings = log.getvalue().strip()
    if warnings:
        problems.append("xlrd warned: " + warnings)
    for line in problems:
        print(line)
    return 0 if not problems else 1


def main():
    mode = sys.argv[1]
    if mode == "check":
        return check(sys.argv[2], sys.argv[3])
    if mode == "stream":
        ole = open_strict(sys.argv[2])
        name = "Workbook" if ole.exists("Workbook") else "Book"
        sys.stdout.buffer.write(ole.openstream(name).read())
        return 0
    if mode == "dump":
        out = io.StringIO()
        xlrd.dump(sys.argv[2], outfile=out)
        text = out.getvalue()
        print(text)
        return 0 if "EOF" in text else 1
    if mode == "links":
        log = io.StringIO()
        book = xlrd.open_workbook(sys.argv[2], formatting_info=True, logfile=log)
        for sheet in book.sheets():
            for link in sheet.hyperlink_list:
                fields = [sheet.name, link.frowx, link.lrowx, link.fcolx, link.lcolx, link.type,
                          link.url_or_path, link.textmark, link.desc, link.quicktip]
                print(json.dumps([f.decode("latin-1") if isinstance(f, bytes) else f for f in fields]))
        if log.getvalue().strip():
            print("xlrd warned: " + log.getvalue().strip())
        return 0
    if mode == "notes":
        log = io.StringIO()
        book = xlrd.open_workbook(sys.argv[2], formatting_info=True, logfile=log)
        if log.getvalue().strip():
            print("xlrd warned: " + log.getvalue().strip())
        for sheet in book.sheets():
            for (row, col), note in sorted(sheet.cell_note_map.items()):
                print("%s|%d|%d|%s|%s" % (sheet.name, row, col, note.author, note.text))
        return 0
    if mode == "inflate":
        import zlib
        with open(sys.argv[2], "rb") as packed, open(sys.argv[3], "rb") as original:
            return 0 if zlib.decompress(packed.read()) == original.read() else 1
    if mode == "names":
        book = xlrd.open_workbook(sys.argv[2], logfile=io.StringIO())
        for name in book.name_obj_list:
            areas = []
            if name.result is not None and name.result.kind == xlrd.formula.oREF:
                areas = [" ".join(str(c) for c in ref.coords) for ref in name.result.value]
            print("%s|%d|%d|%s" % (name.name, name.builtin, name.scope, ";".join(areas)))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
