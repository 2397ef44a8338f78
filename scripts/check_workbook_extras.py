#!/usr/bin/python3
"""Compares the data validations, conditional formats and hyperlinks that LibreOffice reads from
a workbook (its flat ODS form) with the lines of a fixture's extras expectation (written by the
extras readback test).

  check_workbook_extras.py <file.fods> <expected.extras>

Lines, fields separated by tabs, in LibreOffice's own spelling:
  validation  <cells>  <condition>  <allow-empty>  <help title>|<help text>  <error type>|<title>|<text>
  condformat  <target range>  <condition>  <base cell>  <style properties>
  link        <cell>  <href>  <text>
<cells> is the rectangle of the cells that name the validation ("Samples.A2:A10"); the style
properties are the fo: attributes of the applied cell style, sorted. LibreOffice saves a link to
a file relative to the flat ODS file's folder, whether the workbook holds it relative or
absolute: a link that leads out of the folder above it (where the check keeps its files) is
compared in its absolute form, file:///C:/reports/q1.xls.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}
MAX_ROWS, MAX_COLS = 65536, 256


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def link_target(href, fods_path):
    if href is None or href.startswith("#") or re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", href):
        return href
    folder = os.path.dirname(os.path.abspath(fods_path))
    target = os.path.normpath(os.path.join(folder, href))
    if target.startswith(os.path.dirname(folder) + os.sep):
        return href
    return "file://" + target


def column_name(col):
    name = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        name = chr(65 + rest) + name
    return name


def cell_name(col, row):
    return "%s%d" % (column_name(col), row + 1)


def paragraph_text(element):
    if element is None:
        return ""
    return "\n".join("".join(p.itertext()) for p in element.findall(q("text:p")))


def walk_cells(table):
    """Yields (row, col, cell element) for every cell of the table within the old sheet size."""
    row = 0
    for row_element in table.iter(q("table:table-row")):
        rows = int(row_element.get(q("table:number-rows-repeated"), "1"))
        col = 0
        cells = [c for c in row_element if c.tag in (q("table:table-cell"), q("table:covered-table-cell"))]
        for cell in cells:
            cols = int(cell.get(q("table:number-columns-repeated"), "1"))
            for r in range(row, min(row + rows, MAX_ROWS)):
                for c in range(col, min(col + cols, MAX_COLS)):
                    yield r, c, cell
            col += cols
        row += rows
        if row >= MAX_ROWS:
            break


def rectangle(table_name, cells):
    rows = [r for r, _ in cells]
    cols = [c for _, c in cells]
    top, bottom, left, right = min(rows), max(rows), min(cols), max(cols)
    if len(cells) != (bottom - top + 1) * (right - left + 1):
        return "%s.%s" % (table_name, " ".join(cell_name(c, r) for r, c in sorted(cells)))
    return "%s.%s:%s" % (table_name, cell_name(left, top), cell_name(right, bottom))


def style_properties(root, display_name):
    for style in root.iter(q("style:style")):
        if style.get(q("style:display-name"), style.get(q("style:name"))) != display_name:
            continue
        found = []
        for properties in style:
            for key, value in properties.attrib.items():
                if key.startswith("{%s}" % NS["fo"]):
                    found.append("fo:%s=%s" % (key.split("}")[1], value))
        return ";".join(sorted(found))
    return "(no style %s)" % display_name


def main():
    root = ET.parse(sys.argv[1]).getroot()
    found = []
    validations = {v.get(q("table:name")): v for v in root.iter(q("table:content-validation"))}
    for table in root.iter(q("table:table")):
        table_name = table.get(q("table:name"))
        by_validation = {}
        for row, col, cell in walk_cells(table):
            name = cell.get(q("table:content-validation-name"))
            if name:
                by_validation.setdefault(name, []).append((row, col))
            for link in cell.iter(q("text:a")):
                found.append("link\t%s.%s\t%s\t%s" % (table_name, cell_name(col, row),
                                                      link_target(link.get(q("xlink:href")), sys.argv[1]),
                                                      "".join(link.itertext())))
        for name, cells in by_validation.items():
            v = validations[name]
            help_message = v.find(q("table:help-message"))
            error_message = v.find(q("table:error-message"))
            found.append("\t".join([
                "validation", rectangle(table_name, cells), v.get(q("table:condition")),
                v.get(q("table:allow-empty-cell"), "true"),
                "%s|%s" % (help_message.get(q("table:title"), "") if help_message is not None else "",
                           paragraph_text(help_message)),
                "%s|%s|%s" % (error_message.get(q("table:message-type"), "") if error_message is not None else "",
                              error_message.get(q("table:title"), "") if error_message is not None else "",
                              paragraph_text(error_message)),
            ]))
    for conditional in root.iter(q("calcext:conditional-format")):
        for condition in conditional.iter(q("calcext:condition")):
            found.append("\t".join([
                "condformat", conditional.get(q("calcext:target-range-address")), condition.get(q("calcext:value")),
                condition.get(q("calcext:base-cell-address")),
                style_properties(root, condition.get(q("calcext:apply-style-name"))),
            ]))
    with open(sys.argv[2], encoding="utf-8") as f:
        expected = [line.rstrip("\n") for line in f if line.strip()]
    status = 0
    for line in sorted(set(expected) - set(found)):
        print("LibreOffice lacks: " + line)
        status = 1
    for line in sorted(set(found) - set(expected)):
        print("LibreOffice reads beyond the expectation: " + line)
        status = 1
    print("%s: %d validations, conditional formats and links, %s" % (
        sys.argv[2].rsplit("/", 1)[-1], len(expected), "alike" if status == 0 else "DIFFERENCES"))
    return status


if __name__ == "__main__":
    sys.exit(main())
