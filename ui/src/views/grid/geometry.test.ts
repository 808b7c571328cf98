import { describe, expect, it } from "vitest";
import { GridGeometry, drawnCols, drawnRows } from "./geometry";
import type { Viewport } from "./types";

// Rows of 24 px from `first` (with the frozen ones first), columns of 96 px.
function viewport(frozenRows: number, firstRow: number, count: number): Viewport {
  const rows = [];
  for (let r = 0; r < frozenRows; r++) rows.push({ row: r, top: r * 24, height: 24 });
  for (let r = Math.max(firstRow, frozenRows); r < firstRow + count; r++) rows.push({ row: r, top: r * 24, height: 24 });
  const cols = Array.from({ length: 12 }, (_, c) => ({ col: c, left: c * 96, width: 96 }));
  return {
    sheetId: "s",
    rowExtent: 100,
    colExtent: 26,
    frozenRows,
    frozenCols: 0,
    frozenTop: frozenRows * 24,
    frozenLeft: 0,
    rows,
    cols,
  } as unknown as Viewport;
}

describe("drawn rows", () => {
  it("keeps frozen rows and skips a scrolled row whose top lies under them", () => {
    const vp = viewport(3, 40, 30);
    // Scrolled so that row 41 (top 984) sits 10 px under the frozen rows' bottom (72).
    const rows = drawnRows(vp, { top: 984 - 72 - 10 + 24, left: 0 }, { width: 800, height: 400 }).map((r) => r.row);
    expect(rows.slice(0, 3)).toEqual([0, 1, 2]);
    expect(rows).not.toContain(41);
    expect(rows).toContain(42);
  });

  it("without frozen rows the partly scrolled first row is drawn", () => {
    const vp = viewport(0, 0, 40);
    const rows = drawnRows(vp, { top: 30, left: 0 }, { width: 800, height: 100 }).map((r) => r.row);
    expect(rows[0]).toBe(1);
    expect(rows[rows.length - 1]).toBe(5);
    expect(drawnCols(vp, { top: 0, left: 100 }, { width: 200, height: 100 }).map((c) => c.col)).toEqual([1, 2, 3]);
  });
});

describe("hit testing", () => {
  it.each([
    [50 + 10, 24 + 10, { row: 0, col: 0 }],
    [50 + 96, 24 + 24, { row: 1, col: 1 }], // an edge belongs to the next cell
    [50 + 96 * 11 + 96 * 3 + 5, 24, { row: 0, col: 14 }], // past the reply, by default widths
    [10, 10, { row: 0, col: 0 }], // headers clamp to the first cell
    [50 + 100000, 24 + 100000, { row: 99, col: 25 }], // clamped to the extents
  ])("point (%i, %i)", (x, y, cell) => {
    expect(new GridGeometry(viewport(0, 0, 40)).cellAt(x, y, { top: 0, left: 0 })).toEqual(cell);
  });

  it("frozen rows do not scroll, the others do", () => {
    const g = new GridGeometry(viewport(2, 20, 30));
    expect(g.cellAt(60, 24 + 30, { top: 480, left: 0 })).toEqual({ row: 1, col: 0 });
    expect(g.cellAt(60, 24 + 50, { top: 480, left: 0 })).toEqual({ row: 22, col: 0 });
    expect(g.row(25)).toEqual({ start: 600, size: 24 });
    expect(g.col(20)).toEqual({ start: 1920, size: 96 });
  });
});

describe("rows outside the reply", () => {
  // Known rows 0 (24 px), 4 (at 150) and 9 (50 px at 300); others are 24 px from the nearest known one.
  const vp = { ...viewport(0, 0, 0), rows: [{ row: 9, top: 300, height: 50 }, { row: 0, top: 0, height: 24 }, { row: 4, top: 150, height: 24 }] };
  it.each([
    [0, 0, 24],
    [1, 24, 24], // after row 0
    [2, 48, 24], // as near to rows 0 and 4: placed from the lower
    [3, 126, 24], // before row 4
    [7, 252, 24], // nearer row 9
    [9, 300, 50],
    [11, 374, 24], // past the last known row
  ])("row %i", (row, start, size) => {
    expect(new GridGeometry(vp as Viewport).row(row)).toEqual({ start, size });
  });
});
