# Opens a document in LibreOffice through its API, updates every index it
# holds (a table of contents among them) as a reader would, and saves the
# text as UTF-8. Prints the number of indexes updated.
# Usage: update_indexes.py DOCUMENT TEXT_OUT PROFILE_DIR
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    document, text, profile = sys.argv[1:4]
    pipe = "paludra_test_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless",
                               "--invisible", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(1200):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if office.poll() is not None:
                    break
                time.sleep(0.1)
        if ctx is None:
            print("LibreOffice did not answer", file=sys.stderr)
            return 2
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(document)), "_blank", 0,
                                           (prop("Hidden", True),))
        indexes = doc.getDocumentIndexes()
        for k in range(indexes.getCount()):
            indexes.getByIndex(k).update()
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(text)),
                       (prop("FilterName", "Text (encoded)"), prop("FilterOptions", "UTF8")))
        print(indexes.getCount())
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes as the office ends
        office.wait(timeout=60)
        return 0
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()


sys.exit(main())
