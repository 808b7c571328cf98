#!/usr/bin/env python3
"""The peer figure for bench_slicers' click: LibreOffice Calc over the same 1,000,000 rows (Region of 10,
Product of 20, Item of 10,000, Sales) with a DataPilot of rows Region and the sum of Sales, timed for what
one slicer click does here: the sheet's rows filtered by Region through a standard filter (the auto-filter's
engine) and the DataPilot refreshed. Prints the median of 3 such clicks in ms.

Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno); without them it says
so and exits 0, so ./dev bench goes on. slicer_peer.py [rows] takes a smaller row count for a quick look."""
import statistics
import sys
import time

import office

office.skip()

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
CHUNK = min(ROWS, 100_000)


def rows(count, state):
    out = []
    for _ in range(count):
        vals = []
        for _ in range(4):
            state[0] = (state[0] * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            vals.append(state[0] >> 33)
        out.append(("Region %d" % (vals[0] % 10), "Product %d" % (vals[1] % 20), "Item %d" % (vals[2] % 10000),
                    (vals[3] % 100000) / 100))
    return out


with office.calc() as (ctx, doc):
    import uno

    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellRangeByPosition(0, 0, 3, 0).setDataArray((("Region", "Product", "Item", "Sales"),))
    state = [12345]
    for start in range(0, ROWS, CHUNK):
        count = min(CHUNK, ROWS - start)
        sheet.getCellRangeByPosition(0, start + 1, 3, start + count).setDataArray(tuple(rows(count, state)))
    data = sheet.getCellRangeByPosition(0, 0, 3, ROWS)
    orientation = "com.sun.star.sheet.DataPilotFieldOrientation"
    tables = sheet.getDataPilotTables()
    descriptor = tables.createDataPilotDescriptor()
    descriptor.setSourceRange(data.getRangeAddress())
    fields = descriptor.getDataPilotFields()
    fields.getByName("Region").Orientation = uno.Enum(orientation, "ROW")
    sales = fields.getByName("Sales")
    sales.Orientation = uno.Enum(orientation, "DATA")
    sales.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", "SUM")
    target = uno.createUnoStruct("com.sun.star.table.CellAddress")
    target.Sheet, target.Column, target.Row = 0, 6, 0
    tables.insertNewByName("bench", target, descriptor)
    pilot = tables.getByName("bench")

    def region_filter(names):
        fd = data.createFilterDescriptor(True)
        fd.ContainsHeader = True
        conditions = []
        for name in names:
            f = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
            f.Field = 0
            f.IsNumeric = False
            f.StringValue = name
            f.Operator = uno.Enum("com.sun.star.sheet.FilterOperator", "EQUAL")
            f.Connection = uno.Enum("com.sun.star.sheet.FilterConnection", "OR")
            conditions.append(f)
        fd.setFilterFields(tuple(conditions))
        return fd

    times = []
    for i in range(3):
        names = ["Region 0", "Region 5"] if i % 2 == 0 else ["Region 0"]
        start = time.perf_counter()
        data.filter(region_filter(names))
        pilot.refresh()
        times.append((time.perf_counter() - start) * 1000)
    print("LibreOffice filter + DataPilot refresh over %d rows: median %.0f ms" % (ROWS, statistics.median(times)))
