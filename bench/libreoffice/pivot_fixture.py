#!/usr/bin/env python3
"""Writes LibreOffice Calc's DataPilot results on core/analysis/testdata/pivot_sales.csv into
core/analysis/testdata/pivot_sales_libreoffice.txt, which pivot_differential_test.cpp compares with our
engine: rows Region, columns Product, the Sales field under eight functions, with the column totals.

Each line: function, row label, column label, value, separated by tabs; LibreOffice's "(empty)" item is
written as "(blank)" and its "Total Result" as "Grand Total". Run it again after changing the fixture:
    /usr/bin/python3 bench/libreoffice/pivot_fixture.py
Needs soffice and the python3-uno module (Debian: libreoffice-calc-nogui python3-uno)."""
import csv
import os

import office

office.skip()

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FIXTURE = os.path.join(ROOT, "core", "analysis", "testdata", "pivot_sales.csv")
OUTPUT = os.path.join(ROOT, "core", "analysis", "testdata", "pivot_sales_libreoffice.txt")

# Our aggregation name -> LibreOffice's GeneralFunction. Count counts every non-empty cell in both
# programs; Sales has no empty cell, so ours (which counts rows) gives the same numbers.
FUNCTIONS = [("sum", "SUM"), ("average", "AVERAGE"), ("min", "MIN"), ("max", "MAX"), ("count", "COUNT"),
             ("stddev", "STDEVP"), ("variance", "VARP"), ("product", "PRODUCT")]


def cell(text, header):
    if text == "":
        return ""
    if header:
        return text
    try:
        return float(text)
    except ValueError:
        return text


def label(value):
    if value == "(empty)":
        return "(blank)"
    if value == "Total Result":
        return "Grand Total"
    return value


with open(FIXTURE, newline="") as f:
    table = [tuple(cell(v, i == 0) for v in row) for i, row in enumerate(csv.reader(f))]

lines = []
with office.calc() as (ctx, doc):
    import uno

    sheet = doc.Sheets.getByIndex(0)
    width, height = len(table[0]), len(table)
    sheet.getCellRangeByPosition(0, 0, width - 1, height - 1).setDataArray(tuple(table))
    source = sheet.getCellRangeByPosition(0, 0, width - 1, height - 1).getRangeAddress()
    orientation = "com.sun.star.sheet.DataPilotFieldOrientation"
    for ours, theirs in FUNCTIONS:
        tables = sheet.getDataPilotTables()
        descriptor = tables.createDataPilotDescriptor()
        descriptor.setSourceRange(source)
        fields = descriptor.getDataPilotFields()
        fields.getByName("Region").Orientation = uno.Enum(orientation, "ROW")
        fields.getByName("Product").Orientation = uno.Enum(orientation, "COLUMN")
        data = fields.getByName("Sales")
        data.Orientation = uno.Enum(orientation, "DATA")
        data.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", theirs)
        target = uno.createUnoStruct("com.sun.star.table.CellAddress")
        target.Sheet, target.Column, target.Row = 0, 10, 0
        tables.insertNewByName("p_" + ours, target, descriptor)
        pilot = tables.getByName("p_" + ours)
        out = pilot.getOutputRange()
        grid = sheet.getCellRangeByPosition(out.StartColumn, out.StartRow, out.EndColumn, out.EndRow).getDataArray()
        # Layout: a title row, then the header row holding the column items, then one row per row item.
        header = next(i for i, row in enumerate(grid) if row[0] == "Region")
        columns = [label(c) for c in grid[header][1:]]
        for row in grid[header + 1:]:
            for column, value in zip(columns, row[1:]):
                # The totals column at the right has no counterpart in ours; the totals row does.
                if column and column != "Grand Total" and value != "":
                    lines.append("%s\t%s\t%s\t%r" % (ours, label(row[0]), column, float(value)))
        tables.removeByName("p_" + ours)
        sheet.getCellRangeByPosition(10, 0, 40, 40).clearContents(1023)

with open(OUTPUT, "w") as f:
    f.write("\n".join(lines) + "\n")
print("wrote %d results to %s" % (len(lines), OUTPUT))
