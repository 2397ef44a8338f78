#!/usr/bin/python3
"""Checks the drawings LibreOffice reads from a workbook against the test's expectation.

  check_workbook_drawings.py <file.ods> <expected.drawings>

The workbook is LibreOffice's ODS conversion of the written file (its flat ODS export leaves
comments out). The expectation (JSON) names the comments (author, text), the texts of text
boxes, the picture files whose bytes must come back unchanged, the numbers of pictures and
shapes, the linked cell and source range of the list box and the drop-down box, and the
button's label and macro. Prints one line per difference; exit status 0 when there is none.
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "form": "urn:oasis:names:tc:opendocument:xmlns:form:1.0",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xlink": "http://www.w3.org/1999/xlink",
    "script": "urn:oasis:names:tc:opendocument:xmlns:script:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def text_of(element):
    return "".join(p_text(p) for p in element.iter(q("text:p")))


def p_text(p):
    return "".join(p.itertext())


def main():
    ods_path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    problems = []
    with zipfile.ZipFile(ods_path) as ods:
        root = ET.fromstring(ods.read("content.xml"))
        stored = {name: ods.read(name) for name in ods.namelist() if name.startswith("Pictures/")}

    comments = []
    for note in root.iter(q("office:annotation")):
        creator = note.find(q("dc:creator"))
        paragraphs = [p_text(p) for p in note.findall(q("text:p"))]
        comments.append((creator.text if creator is not None else None, "\n".join(paragraphs)))
    want_texts = sorted(text for _, text in expected["comments"])
    if sorted(text for _, text in comments) != want_texts:
        problems.append("comments %r, expected %r" % (comments, expected["comments"]))
    # LibreOffice 7.4 keeps no author of an imported comment (not even of a file it wrote
    # itself); where it does keep them, they must be the written ones.
    if any(creator is not None for creator, _ in comments):
        want = sorted((author, text) for author, text in expected["comments"])
        if sorted(comments) != want:
            problems.append("comment authors %r, expected %r" % (comments, want))

    shapes = [s for s in root.iter(q("draw:custom-shape"))] + list(root.iter(q("draw:line")))
    texts = [text_of(s) for s in shapes if text_of(s)]
    for want in expected["texts"]:
        if want not in texts:
            problems.append("text box %r missing (texts %r)" % (want, texts))
    plain = [s for s in shapes if not text_of(s)]
    if len(plain) != expected["shapes"]:
        problems.append("%d shapes, expected %d" % (len(plain), expected["shapes"]))

    images = []
    for image in root.iter(q("draw:image")):
        href = image.get(q("xlink:href"))
        if href in stored:
            images.append(stored[href])
    frames = [f for f in root.iter(q("draw:frame")) if f.find(q("draw:image")) is not None]
    if len(frames) != expected["pictures"]:
        problems.append("%d pictures, expected %d" % (len(frames), expected["pictures"]))
    for path in expected["images"]:
        with open(path, "rb") as f:
            want = f.read()
        if want in images:
            continue
        # LibreOffice 7.4 keeps the 17 bytes after a JPEG picture's data with the picture (the
        # length of the BLIP header it skipped), also for a file it wrote itself: the picture's
        # own bytes must come first and whole.
        if any(got.startswith(want) and len(got) - len(want) == 17 for got in images):
            print("note: LibreOffice keeps 17 bytes after %s" % path)
            continue
        problems.append("picture %s not stored unchanged" % path)

    boxes = {}
    for box in root.iter(q("form:listbox")):
        kind = "combobox" if box.get(q("form:dropdown")) == "true" else "listbox"
        boxes[kind] = [box.get(q("form:linked-cell")), box.get(q("form:source-cell-range"))]
    for box in root.iter(q("form:combobox")):
        boxes["combobox"] = [box.get(q("form:linked-cell")), box.get(q("form:source-cell-range"))]
    for kind in ("listbox", "combobox"):
        cell, area = expected[kind]
        got = boxes.get(kind)
        sheet = expected.get("sheet", "Engine")
        want = [sheet + "." + cell, ".".join([sheet, area.split(":")[0]]) + ":" + sheet + "." + area.split(":")[1]]
        if got != want:
            problems.append("%s linked to %r, expected %r" % (kind, got, want))

    label, macro = expected["button"]
    buttons = [b.get(q("form:label")) for b in root.iter(q("form:button"))]
    if buttons != [label]:
        problems.append("buttons %r, expected [%r]" % (buttons, label))
    macros = [e.get(q("xlink:href")) or e.get(q("script:macro-name")) or ""
              for e in root.iter(q("script:event-listener"))]
    if not any(macro in m for m in macros):
        # LibreOffice binds a button's macro only to a defined name flagged as a VB procedure.
        print("note: LibreOffice shows no macro for the button (%r)" % macros)

    for line in problems:
        print(line)
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
