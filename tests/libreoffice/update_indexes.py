# Opens a document in LibreOffice through its API, updates every index it
# holds (a table of contents among them) as a reader would, and saves the
# text as UTF-8. Prints the number of indexes updated.
# Usage: update_indexes.py DOCUMENT TEXT_OUT PROFILE_DIR
import os
import sys

import uno

import office


def main():
    document, text, profile = sys.argv[1:4]

    def update(desktop):
        doc = office.load(desktop, document)
        indexes = doc.getDocumentIndexes()
        for k in range(indexes.getCount()):
            indexes.getByIndex(k).update()
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(text)),
                       (office.prop("FilterName", "Text (encoded)"), office.prop("FilterOptions", "UTF8")))
        print(indexes.getCount())
        doc.close(True)
        return 0

    return office.run(profile, update)


sys.exit(main())
