#!/usr/bin/env python3
"""The peer figure for bench_pivot: LibreOffice Calc's DataPilot over the same 1,000,000 rows (Region of 50,
Product of 20, Date over two years, Sales, Qty) with rows Region and Product, column Date grouped by month,
sum of Sales and average of Qty, built through the UNO bridge of a headless soffice and then refreshed.
Prints the median of 3 refreshes in ms (LibreOffice has no distinct count in its DataPilot functions, so
that field is left out; it makes the comparison kinder to LibreOffice).

Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno); without them it says
so and exits 0, so ./dev bench goes on."""
import statistics
import sys
import time

import office

office.skip()

# The row count may be given (a smaller figure for a quick look): pivot_peer.py [rows]
ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
CHUNK = min(ROWS, 100_000)


def rows(start, count, state):
    out = []
    for _ in range(count):
        vals = []
        for _ in range(5):
            state[0] = (state[0] * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            vals.append(state[0] >> 33)
        out.append(("Region %d" % (vals[0] % 50), "Product %d" % (vals[1] % 20), 45292.0 + vals[2] % 731,
                    (vals[3] % 100000) / 100, float(vals[4] % 50)))
    return out


with office.calc() as (ctx, doc):
    import uno

    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellRangeByPosition(0, 0, 4, 0).setDataArray((("Region", "Product", "Date", "Sales", "Qty"),))
    state = [12345]
    for start in range(0, ROWS, CHUNK):
        count = min(CHUNK, ROWS - start)
        block = sheet.getCellRangeByPosition(0, start + 1, 4, start + count)
        block.setDataArray(tuple(rows(start, count, state)))
    source = sheet.getCellRangeByPosition(0, 0, 4, ROWS).getRangeAddress()
    orientation = "com.sun.star.sheet.DataPilotFieldOrientation"
    tables = sheet.getDataPilotTables()
    descriptor = tables.createDataPilotDescriptor()
    descriptor.setSourceRange(source)
    fields = descriptor.getDataPilotFields()
    fields.getByName("Region").Orientation = uno.Enum(orientation, "ROW")
    fields.getByName("Product").Orientation = uno.Enum(orientation, "ROW")
    fields.getByName("Date").Orientation = uno.Enum(orientation, "COLUMN")
    for name, function in (("Sales", "SUM"), ("Qty", "AVERAGE")):
        field = fields.getByName(name)
        field.Orientation = uno.Enum(orientation, "DATA")
        field.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", function)
    target = uno.createUnoStruct("com.sun.star.table.CellAddress")
    target.Sheet, target.Column, target.Row = 0, 8, 0
    start = time.perf_counter()
    tables.insertNewByName("bench", target, descriptor)
    # Month grouping of the Date field (a date group by months on the column field).
    pilot = tables.getByName("bench")
    date = pilot.getDataPilotFields().getByName("Date")
    info = uno.createUnoStruct("com.sun.star.sheet.DataPilotFieldGroupInfo")
    info.HasDateValues = True
    info.HasAutoStart = True
    info.HasAutoEnd = True
    info.GroupBy = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldGroupBy.MONTHS")
    date.GroupInfo = info
    created = (time.perf_counter() - start) * 1000
    times = []
    for _ in range(3):
        start = time.perf_counter()
        pilot.refresh()
        times.append((time.perf_counter() - start) * 1000)
    print("LibreOffice DataPilot over %d rows: created in %.0f ms, refresh median %.0f ms"
          % (ROWS, created, statistics.median(times)))
