# A headless LibreOffice of its own, reached through its API: started with
# a private profile, its desktop handed to the caller, ended afterwards.
import os
import sys
import subprocess
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def run(profile, work):
    """Calls work(desktop) with a LibreOffice started on profile; returns its
    result, or 2 when LibreOffice does not answer."""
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
        result = work(desktop)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes as the office ends
        office.wait(timeout=60)
        return result
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()


def load(desktop, path):
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                        (prop("Hidden", True),))
