#!/usr/bin/env python3
"""The peer figure for bench_whatif's BM_ApplyScenario1000Cells: LibreOffice Calc setting the same 1,000 input
cells (A1:A1000) that 10,000 formulas read (B1:B10000, ten per input), through the UNO bridge of a headless
soffice, with automatic calculation on. LibreOffice's scenarios have no summary through its API, so only the
apply step is compared. Prints the median of 9 writes in ms.

Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno); without them it says
so and exits 0, so ./dev bench goes on."""
import statistics
import time

import office

office.skip()

INPUTS = 1000
FORMULAS = 10000

with office.calc() as (ctx, doc):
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
