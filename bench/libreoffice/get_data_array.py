#!/usr/bin/env python3
"""The peer figure for bench_api_methods' BM_GetRangeToReply: LibreOffice Calc's getDataArray of a block of
1,000 x 1,000 numbers, through the UNO bridge of a headless soffice. Prints the median of 5 reads in ms.

Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno); without them it says
so and exits 0, so ./dev bench goes on."""
import statistics
import time

import office

office.skip()

ROWS = COLS = 1000

with office.calc() as (ctx, doc):
    sheet = doc.Sheets.getByIndex(0)
    block = sheet.getCellRangeByPosition(0, 0, COLS - 1, ROWS - 1)
    block.setDataArray(tuple(tuple(r * 0.25 + c for c in range(COLS)) for r in range(ROWS)))
    times = []
    for _ in range(5):
        start = time.perf_counter()
        data = block.getDataArray()
        times.append((time.perf_counter() - start) * 1000)
    assert len(data) == ROWS and len(data[0]) == COLS
    print("LibreOffice getDataArray of %d x %d: median %.1f ms" % (ROWS, COLS, statistics.median(times)))
