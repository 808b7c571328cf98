#!/usr/bin/env python3
"""The peer figure for bench_solver's BM_SolverRunLinearModel: LibreOffice Calc's own solver on the same linear
model, through the UNO bridge of a headless soffice. Variables A1:A20 in [0, 10]; B1:B1000, B(k) =
A((k-1) mod 20 + 1) * (1 + ((k-1) mod 7) / 10); constraints C(j) = SUM(B(20j-19):B(20j)) <= 100 + j for j = 1..50;
objective E1 = SUM(B1:B1000), maximised. Prints, for each solver LibreOffice offers, the median time of 5 solves
and the objective it reached.

Without python3-uno or soffice it says so and exits 0 (see office.py)."""
import statistics
import sys
import time

import office

office.skip()

from com.sun.star.sheet import SolverConstraint  # noqa: E402
from com.sun.star.sheet.SolverConstraintOperator import GREATER_EQUAL, LESS_EQUAL  # noqa: E402
from com.sun.star.table import CellAddress  # noqa: E402

VARIABLES, FORMULAS, CONSTRAINTS = 20, 1000, 50


def address(col, row):
    a = CellAddress()
    a.Sheet, a.Column, a.Row = 0, col, row
    return a


def constraint(left, operator, right):
    c = SolverConstraint()
    c.Left, c.Operator, c.Right = left, operator, right
    return c


with office.calc() as (ctx, doc):
    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellRangeByPosition(0, 0, 0, VARIABLES - 1).setDataArray(tuple((0.0,) for _ in range(VARIABLES)))
    sheet.getCellRangeByPosition(1, 0, 1, FORMULAS - 1).setFormulaArray(
        tuple(("=A%d*%s" % (k % VARIABLES + 1, repr(1 + (k % 7) / 10.0)),) for k in range(FORMULAS)))
    sheet.getCellRangeByPosition(2, 0, 2, CONSTRAINTS - 1).setFormulaArray(
        tuple(("=SUM(B%d:B%d)" % (20 * j + 1, 20 * j + 20),) for j in range(CONSTRAINTS)))
    sheet.getCellByPosition(4, 0).setFormula("=SUM(B1:B1000)")

    variables = tuple(address(0, i) for i in range(VARIABLES))
    constraints = [constraint(address(2, j), LESS_EQUAL, float(100 + j + 1)) for j in range(CONSTRAINTS)]
    for i in range(VARIABLES):
        constraints.append(constraint(address(0, i), LESS_EQUAL, 10.0))
        constraints.append(constraint(address(0, i), GREATER_EQUAL, 0.0))

    enumeration = ctx.ServiceManager.createContentEnumeration("com.sun.star.sheet.Solver")
    names = []
    while enumeration.hasMoreElements():
        names.append(enumeration.nextElement().getImplementationName())
    if not names:
        print("skipped: this LibreOffice has no solver")
        sys.exit(0)
    for name in names:
        solver = ctx.ServiceManager.createInstanceWithContext(name, ctx)
        times, objective, ok = [], None, False
        for _ in range(5):
            sheet.getCellRangeByPosition(0, 0, 0, VARIABLES - 1).setDataArray(tuple((0.0,) for _ in range(VARIABLES)))
            solver.Document = doc
            solver.Objective = address(4, 0)
            solver.Variables = variables
            solver.Constraints = tuple(constraints)
            solver.Maximize = True
            start = time.perf_counter()
            try:
                solver.solve()
            except Exception as e:  # a solver that cannot take this model
                print("%s: failed (%s)" % (name, e))
                break
            times.append((time.perf_counter() - start) * 1000)
            ok = solver.Success
            objective = solver.ResultValue
        if times:
            print("LibreOffice %s on 20 variables, 50 constraints, 1,000 formulas: median %.1f ms, objective %s%s"
                  % (name, statistics.median(times), objective, "" if ok else " (no solution)"))
