"""A headless LibreOffice for the peer scripts: skip() ends a script politely when python3-uno or soffice is
missing (so ./dev bench goes on), and calc() starts soffice with a throwaway profile, connects over a pipe and
yields (component context, hidden Calc document), stopping soffice again afterwards.

Run the scripts with the interpreter that has the python3-uno module (Debian's /usr/bin/python3; packages
libreoffice-calc-nogui and python3-uno)."""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time


def skip():
    try:
        import uno  # noqa: F401
    except ImportError:
        print("skipped: the python3-uno module is not installed")
        sys.exit(0)
    if not shutil.which("soffice"):
        print("skipped: soffice not found")
        sys.exit(0)


@contextlib.contextmanager
def calc():
    import uno
    from com.sun.star.beans import PropertyValue

    pipe = "vg_bench_%d" % os.getpid()
    profile = tempfile.mkdtemp()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                               "-env:UserInstallation=file://" + profile,
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(120):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.5)
        else:
            print("skipped: soffice did not answer")
            sys.exit(0)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
        yield ctx, doc
        doc.close(True)
    finally:
        office.terminate()
        try:
            office.wait(10)
        except subprocess.TimeoutExpired:
            office.kill()
        shutil.rmtree(profile, ignore_errors=True)
