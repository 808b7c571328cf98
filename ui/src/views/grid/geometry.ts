// Pixel geometry of the grid from a viewport reply: which listed rows and columns are drawn at a scroll
// position, where a row or column lies (also past the reply's rows, by default sizes), and which cell is
// under a point. Offsets are sheet pixels from the top-left of A1, without the header strips.
import type { Viewport, ViewportCol, ViewportRow } from "./types";

export const rowHeaderWidth = 50;
export const columnHeaderHeight = 24;
export const defaultColumnWidth = 96;
export const defaultRowHeight = 24;

export type Scroll = { top: number; left: number };
export type ViewSize = { width: number; height: number };

// Rows and columns drawn at this scroll: every frozen one, and the others whose box reaches into the
// view; while rows (columns) are frozen, a scrolled one whose top (left) edge lies under the frozen ones
// is not drawn at all.
export function drawnRows(vp: Viewport, scroll: Scroll, size: ViewSize): ViewportRow[] {
  return vp.rows.filter((r) => {
    if (r.row < vp.frozenRows) return true;
    const y = r.top - scroll.top;
    if (y + r.height < 0 || y > size.height) return false;
    return vp.frozenRows === 0 || y >= vp.frozenTop;
  });
}

export function drawnCols(vp: Viewport, scroll: Scroll, size: ViewSize): ViewportCol[] {
  return vp.cols.filter((c) => {
    if (c.col < vp.frozenCols) return true;
    const x = c.left - scroll.left;
    if (x + c.width < 0 || x > size.width) return false;
    return vp.frozenCols === 0 || x >= vp.frozenLeft;
  });
}

// Headers are shown for each column (row) whose box reaches into the view, under frozen ones or not.
export function headerCols(vp: Viewport, scroll: Scroll, size: ViewSize): ViewportCol[] {
  return vp.cols.filter((c) => c.col < vp.frozenCols || (c.left - scroll.left + c.width >= 0 && c.left - scroll.left <= size.width));
}

export function headerRows(vp: Viewport, scroll: Scroll, size: ViewSize): ViewportRow[] {
  return vp.rows.filter((r) => r.row < vp.frozenRows || (r.top - scroll.top + r.height >= 0 && r.top - scroll.top <= size.height));
}

type Span = { index: number; start: number; size: number };

function spans<T>(list: T[], index: (t: T) => number, start: (t: T) => number, size: (t: T) => number): Span[] {
  return list.map((t) => ({ index: index(t), start: start(t), size: size(t) }));
}

// Start and size of `index` on an axis known for some indexes (`known` in the order of their indexes);
// others are reached by default sizes from the nearest known one (the lower of two as near).
function place(known: Span[], index: number, fallback: number): { start: number; size: number } {
  if (known.length === 0) return { start: index * fallback, size: fallback };
  let lo = 0;
  let hi = known.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (known[mid].index === index) return { start: known[mid].start, size: known[mid].size };
    if (known[mid].index < index) lo = mid + 1;
    else hi = mid - 1;
  }
  // `hi` is the last known index below, `lo` the first above.
  const below = hi >= 0 ? known[hi] : null;
  const above = lo < known.length ? known[lo] : null;
  const best = below && (!above || index - below.index <= above.index - index) ? below : above!;
  const start = index > best.index ? best.start + best.size + (index - best.index - 1) * fallback : best.start - (best.index - index) * fallback;
  return { start: Math.max(0, start), size: fallback };
}

// The index whose box holds `offset` (`sorted` in the order of their indexes, which is that of their
// places): the first whose far edge reaches past it, clamped to 0..limit-1.
function indexAt(sorted: Span[], offset: number, fallback: number, limit: number): number {
  let index = 0;
  if (sorted.length === 0 || offset < sorted[0].start) {
    const first = sorted[0] ?? { index: 0, start: 0 };
    index = first.index - Math.ceil((first.start - offset) / fallback);
  } else {
    const hit = sorted.find((s) => offset < s.start + s.size);
    if (hit) index = hit.index;
    else {
      const last = sorted[sorted.length - 1];
      index = last.index + 1 + Math.floor((offset - last.start - last.size) / fallback);
    }
  }
  return Math.min(Math.max(index, 0), Math.max(limit - 1, 0));
}

export class GridGeometry {
  private readonly rows: Span[];
  private readonly cols: Span[];

  constructor(readonly vp: Viewport) {
    this.rows = spans(vp.rows, (r) => r.row, (r) => r.top, (r) => r.height).sort((a, b) => a.index - b.index);
    this.cols = spans(vp.cols, (c) => c.col, (c) => c.left, (c) => c.width).sort((a, b) => a.index - b.index);
  }

  row(index: number): { start: number; size: number } {
    return place(this.rows, index, defaultRowHeight);
  }

  col(index: number): { start: number; size: number } {
    return place(this.cols, index, defaultColumnWidth);
  }

  // The cell under a point of the grid area (headers included, as the pointer gives it).
  cellAt(x: number, y: number, scroll: Scroll): { row: number; col: number } {
    const cx = x - rowHeaderWidth;
    const cy = y - columnHeaderHeight;
    const sheetX = cx < this.vp.frozenLeft && this.vp.frozenCols > 0 ? cx : cx + scroll.left;
    const sheetY = cy < this.vp.frozenTop && this.vp.frozenRows > 0 ? cy : cy + scroll.top;
    return {
      row: indexAt(this.rows, sheetY, defaultRowHeight, this.vp.rowExtent),
      col: indexAt(this.cols, sheetX, defaultColumnWidth, this.vp.colExtent),
    };
  }
}
