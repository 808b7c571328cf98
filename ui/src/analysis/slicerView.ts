// What the page keeps of the slicer panels: the core's "slicers" event (the active sheet's panels, without
// their values) and the windows of values a panel's list asks for as it scrolls.

export type SlicerPanelView = {
  id: string;
  label: string;
  x: number;
  y: number;
  width: number;
  height: number;
  accentColor: string;
  multiSelect: boolean;
  valueCount: number;
  selectedCount: number;
  allSelected: boolean;
  footer: string;
  column: string;
};

export type SlicerView = { sheetId: string; panels: SlicerPanelView[] };

export type SlicerValue = { text: string; selected: boolean };
export type SlicerValuesWindow = { offset: number; total: number; values: SlicerValue[] };

// The panel's limits while it is dragged and resized.
export const minSlicerWidth = 160;
export const minSlicerHeight = 140;
export const maxSlicerGeometry = 100000;
export const slicerRowHeight = 26;

// Rows drawn beyond the visible ones on each side, and the size of a fetched window: a window covers
// several screens, so scrolling asks the core again only now and then.
const overscanRows = 8;
export const slicerFetchSize = 300;

export type RowRange = { first: number; last: number };

// The rows to draw for a scroll position (last exclusive), within 0..total.
export function visibleRows(scrollTop: number, viewHeight: number, total: number): RowRange {
  const first = Math.max(0, Math.floor(scrollTop / slicerRowHeight) - overscanRows);
  const last = Math.min(total, Math.ceil((scrollTop + viewHeight) / slicerRowHeight) + overscanRows);
  return { first, last: Math.max(first, last) };
}

// Whether the fetched window lacks some of the rows to draw.
export function windowMisses(window: SlicerValuesWindow | null, rows: RowRange): boolean {
  if (!window) return true;
  const end = Math.min(window.total, window.offset + window.values.length);
  return rows.first < window.offset || Math.min(rows.last, window.total) > end;
}

// Where a window for these rows starts: a little above them, so scrolling back up is covered too.
export function windowStart(rows: RowRange): number {
  return Math.max(0, rows.first - Math.floor(slicerFetchSize / 4));
}

// The place and size after a drag of the title bar or of the resize grip by (dx, dy) from `start`.
export function draggedPlace(
  kind: "move" | "resize",
  start: { x: number; y: number; width: number; height: number },
  dx: number,
  dy: number,
): { x: number; y: number; width: number; height: number } {
  const clamp = (v: number, lo: number) => Math.min(maxSlicerGeometry, Math.max(lo, v));
  if (kind === "move") return { ...start, x: clamp(start.x + dx, 0), y: clamp(start.y + dy, 0) };
  return { ...start, width: clamp(start.width + dx, minSlicerWidth), height: clamp(start.height + dy, minSlicerHeight) };
}
