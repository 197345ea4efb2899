# Opens documents in LibreOffice through its API and prints, for each, the
# layout of every paragraph as LibreOffice has it, its styles resolved: one
# line per paragraph (those in table cells too, row by row) with its text,
# indents, spacing, line spacing, alignment, tab stops (1/100 mm) and the
# face, size, weight, posture, underline and colour of each portion of it.
# Documents are separated by a line "=== NAME".
# Usage: paragraph_geometry.py PROFILE_DIR DOCUMENT...
import os
import sys

import office


def portions(paragraph):
    out = []
    for portion in paragraph.createEnumeration():
        if portion.TextPortionType != "Text" or portion.getString() == "":
            continue
        out.append("%s|%s|%.1f|%d|%d|%d|%d" % (portion.getString(), portion.CharFontName, portion.CharHeight,
                                               round(portion.CharWeight), int(portion.CharPosture.value != "NONE"),
                                               portion.CharUnderline, portion.CharColor))
    return " ".join(out)


def describe(paragraph):
    tabs = ",".join("%d:%s" % (t.Position, t.Alignment.value) for t in paragraph.ParaTabStops)
    spacing = paragraph.ParaLineSpacing
    return "\t".join(str(v) for v in (
        paragraph.getString(), paragraph.ParaLeftMargin, paragraph.ParaRightMargin, paragraph.ParaFirstLineIndent,
        paragraph.ParaTopMargin, paragraph.ParaBottomMargin, "%d/%d" % (spacing.Mode, spacing.Height),
        paragraph.ParaAdjust.value if hasattr(paragraph.ParaAdjust, "value") else paragraph.ParaAdjust, tabs,
        paragraph.BreakType.value, portions(paragraph)))


def walk(text, lines):
    for element in text.createEnumeration():
        if element.supportsService("com.sun.star.text.TextTable"):
            for name in element.getCellNames():
                walk(element.getCellByName(name).getText(), lines)
        elif element.supportsService("com.sun.star.text.Paragraph"):
            lines.append(describe(element))


def main():
    profile, documents = sys.argv[1], sys.argv[2:]

    def describe_all(desktop):
        for document in documents:
            doc = office.load(desktop, document)
            lines = []
            walk(doc.getText(), lines)
            print("=== " + os.path.basename(document))
            for line in lines:
                print(line)
            doc.close(True)
        return 0

    return office.run(profile, describe_all)


sys.exit(main())
