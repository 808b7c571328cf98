#!/usr/bin/env python3
"""The peer figure for bench_whatif's BM_ApplyScenario1000Cells: LibreOffice Calc setting the same 1,000 input
cells (A1:A1000) that 10,000 formulas read (B1:B10000, ten per input), through the UNO bridge of a headless
soffice, with automatic calculation on. LibreOffice's scenarios have no summary through its API, so only the
apply step is compared. Prints the median of 9 writes in ms.

Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno); without them it says
so and exits 0, so ./dev bench goes on."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

try:
    import uno  # noqa: F401
    from com.sun.star.beans import PropertyValue
except ImportError:
    print("skipped: the python3-uno module is not installed")
    sys.exit(0)
if not shutil.which("soffice"):
    print("skipped: soffice not found")
    sys.exit(0)

INPUTS = 1000
FORMULAS = 10000
PIPE = "vg_bench_%d" % os.getpid()

profile = tempfile.mkdtemp()
office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                           "-env:UserInstallation=file://" + profile,
                           "--accept=pipe,name=%s;urp;" % PIPE],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % PIPE)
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
    sheet = doc.Sheets.getByIndex(0)
    inputs = sheet.getCellRangeByPosition(0, 0, 0, INPUTS - 1)
    inputs.setDataArray(tuple((float(r),) for r in range(INPUTS)))
    formulas = sheet.getCellRangeByPosition(1, 0, 1, FORMULAS - 1)
    formulas.setFormulaArray(tuple(("=A%d*2+1" % (r % INPUTS + 1),) for r in range(FORMULAS)))
    doc.enableAutomaticCalculation(True)
    times = []
    for i in range(9):
        offset = 1.0 if i % 2 == 0 else 2.0
        values = tuple((offset + r,) for r in range(INPUTS))
        start = time.perf_counter()
        inputs.setDataArray(values)
        sheet.getCellByPosition(1, FORMULAS - 1).getValue()  # read a result, so the recalculation has run
        times.append((time.perf_counter() - start) * 1000)
    expected = (offset + (FORMULAS - 1) % INPUTS) * 2 + 1
    assert sheet.getCellByPosition(1, FORMULAS - 1).getValue() == expected
    print("LibreOffice setting 1,000 inputs of 10,000 formulas: median %.1f ms" % statistics.median(times))
    doc.close(True)
finally:
    office.terminate()
    try:
        office.wait(10)
    except subprocess.TimeoutExpired:
        office.kill()
    shutil.rmtree(profile, ignore_errors=True)
