"""Reads a compound document with two outside readers and prints what each one finds.

Output, one line per stream and reader: "<reader> <name> <size> <crc32 in hex>", and a line
"olefile-issues <count>" with the parsing issues olefile noted in strict mode. Any defect that
olefile or xlrd refuses makes the script fail with a traceback.
"""
import zlib
import io
import sys

import olefile
import xlrd.compdoc


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    with open(path, "rb") as f:
        data = f.read()

    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    print("olefile-issues", len(ole.parsing_issues))
    for entry in ole.listdir(streams=True, storages=False):
        name = "/".join(entry)
        body = ole.openstream(entry).read()
        print("olefile", name, len(body), "%08x" % zlib.crc32(body))
    ole.close()

    log = io.StringIO()
    doc = xlrd.compdoc.CompDoc(data, logfile=log)
    for entry in doc.dirlist[1:]:
        if entry.etype != 2:
            continue
        body = doc.get_named_stream(entry.name)
        if body is None:
            body = b""
        print("xlrd", entry.name, len(body), "%08x" % zlib.crc32(body))
    if log.getvalue():
        print("xlrd-log", log.getvalue().replace("\n", " | "))


if __name__ == "__main__":
    main(sys.argv[1])
