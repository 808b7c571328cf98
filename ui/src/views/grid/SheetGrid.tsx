// The grid of the active sheet. The core answers which cells lie in a pixel window (`viewport`) with
// their text, paint and marks; the grid places them in four panes (frozen corner, frozen rows, frozen
// columns, the rest) whose offsets follow the scroll position directly, so scrolling within the cells
// already received costs no rendering. Every change of the workbook goes through core actions.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { isDesktopShell, shellChannel } from "../../app/shell";
import { announce, drainAnnouncements } from "./announce";
import CellEditor from "./CellEditor";
import { beginEdit, callClosingEdit, commitEdit, useEditSession } from "./editSession";
import { inOrder, send } from "./inOrder";
import {
  GridGeometry,
  columnHeaderHeight,
  drawnCols,
  drawnRows,
  headerCols,
  headerRows,
  rowHeaderWidth,
  type Scroll,
} from "./geometry";
import type { CellMarkHandlers } from "./GridCell";
import GridRow, { type PaneCols } from "./GridRow";
import ValidationListPopup, { type ListPopupPlace } from "../../rules/ValidationListPopup";
import { ChartLayer } from "../../charts/ChartLayer";
import SlicerLayer from "../../analysis/SlicerLayer";
import CommentTooltip from "../../collab/CommentTooltip";
import { announcementFor, isOpenableLink } from "./gridText";
import { ColumnHeader, RowHeader, type HeaderHandlers, type HeaderKind } from "./GridHeaders";
import { useLensKeep, type LensKeep } from "./lensTraces";
import EmptySheetOnboarding from "../inspect/EmptySheetOnboarding";
import GridOverlays from "../inspect/GridOverlays";
import type { CellEntry, CellRange, Viewport, ViewportCol, ViewportRow, WorkbookView } from "./types";
import { ViewportSource, requestWindow, type PixelWindow } from "./viewportSource";

// Comment tooltip timers.
const commentOpenDelayMs = 300;
const commentCloseDelayMs = 200;

type Pane = "corner" | "top" | "left" | "body";
type CommentTip = { row: number; col: number; x: number; y: number; comment: string };

function paneOf(row: number, col: number, frozenRows: number, frozenCols: number): Pane {
  const fr = row < frozenRows;
  const fc = col < frozenCols;
  return fr && fc ? "corner" : fr ? "top" : fc ? "left" : "body";
}

function normalize(r: CellRange): CellRange {
  return {
    start: { row: Math.min(r.start.row, r.end.row), col: Math.min(r.start.col, r.end.col) },
    end: { row: Math.max(r.start.row, r.end.row), col: Math.max(r.start.col, r.end.col) },
  };
}

// Cells are keyed by their slot (row and column modulo the number drawn) rather than by their address,
// so scrolling reuses the boxes that left the screen for the cells that came onto it instead of making
// new ones. The moduli only grow while a sheet is shown (so keys stay unique), unless the drawn span
// shrinks to under half of them (zooming in).
type SlotSizes = { sheetId: string; rows: number; cols: number };

function span(indexes: number[]): number {
  return indexes.length === 0 ? 1 : indexes[indexes.length - 1] - indexes[0] + 1;
}

function cellSlots(sizes: SlotSizes, sheetId: string, rows: ViewportRow[], cols: ViewportCol[], vp: Viewport): SlotSizes {
  const rowSpan = span(rows.filter((r) => r.row >= vp.frozenRows).map((r) => r.row));
  const colSpan = span(cols.filter((c) => c.col >= vp.frozenCols).map((c) => c.col));
  const grow = (now: number, wanted: number) => (sizes.sheetId !== sheetId || wanted * 2 < now ? wanted : Math.max(now, wanted));
  sizes.rows = grow(sizes.rows, rowSpan);
  sizes.cols = grow(sizes.cols, colSpan);
  sizes.sheetId = sheetId;
  return sizes;
}

// The drawn columns of the frozen and the scrolled panes in the order of their boxes, kept while the
// reply and the drawn columns stay, so that rows drawn from them can be seen to be unchanged.
type ColumnCache = { vp: Viewport; key: string; frozen: PaneCols; scrolled: PaneCols };

function paneColumns(cache: ColumnCache | null, vp: Viewport, cols: ViewportCol[], slots: number): ColumnCache {
  const key = `${cols[0]?.col}:${cols[cols.length - 1]?.col}:${slots}`;
  if (cache && cache.vp === vp && cache.key === key) return cache;
  const frozen = cols.filter((c) => c.col < vp.frozenCols);
  const scrolled = cols.filter((c) => c.col >= vp.frozenCols).sort((a, b) => (a.col % slots) - (b.col % slots));
  return {
    vp,
    key,
    frozen: { list: frozen, keys: frozen.map((c) => `f${c.col}`) },
    scrolled: { list: scrolled, keys: scrolled.map((c) => String(c.col % slots)) },
  };
}

type PlacedRow = { pane: Pane; order: number; row: React.ReactElement };

// The Cell Lens's dimming of each drawn row of a pane: "l" and one character per column, "1" where the
// cell is dimmed. A row's text is kept while the traced cells and the row's columns stay the same and
// the active cell neither is nor was in it, so a move works out only the rows it leaves and enters.
class RowDimming {
  private rows = new Map<string, { traced: LensKeep["traced"]; cols: ViewportCol[]; activeCol: number; text: string }>();

  of(keep: LensKeep, row: number, pane: Pane, cols: ViewportCol[]): string {
    const key = `${pane}${row}`;
    const activeCol = keep.row === row ? keep.col : -1;
    const held = this.rows.get(key);
    if (held && held.traced === keep.traced && held.cols === cols && held.activeCol === activeCol) return held.text;
    let text = "l";
    for (const c of cols) text += keep.test(row, c.col) ? "0" : "1";
    // Only the rows of the latest screens are worth keeping.
    if (this.rows.size > 1024) this.rows.clear();
    this.rows.set(key, { traced: keep.traced, cols, activeCol, text });
    return text;
  }
}

// The first cells are asked for as soon as the channel opens, beside the workbook view rather than after
// it, for a window the size of the page (the grid is smaller). Queued rather than done while the scripts
// load, like the session (see main.tsx), and ahead of the session's own requests.
let firstWindow: { window: PixelWindow; reply: Viewport } | null = null;
if (isDesktopShell && typeof window !== "undefined") {
  queueMicrotask(() => {
    const channel = shellChannel()!;
    const asked = requestWindow({ top: 0, left: 0, width: window.innerWidth, height: window.innerHeight });
    let done = false;
    channel.onConnect(() => {
      if (done) return;
      done = true;
      channel
        .call("viewport", asked)
        .then((reply) => void (firstWindow = { window: asked, reply: reply as Viewport }))
        .catch(() => {});
    });
  });
}

function dirty(): void {
  act("setDirty", { dirty: true }).catch(() => {});
}

function activeNow() {
  return useMirror.getState().workbook?.selection.active ?? { row: 0, col: 0 };
}

// What the grid draws from the workbook view; a view that changes only other members (the edit text,
// the statistics, the tab list) leaves the grid as it is.
function sameGridMembers(a: WorkbookView, b: WorkbookView): boolean {
  const sa = a.selection;
  const sb = b.selection;
  if (
    a.paintKey !== b.paintKey ||
    a.activeSheetId !== b.activeSheetId ||
    a.formatPainterActive !== b.formatPainterActive ||
    a.activeCellValue !== b.activeCellValue ||
    sa.active.row !== sb.active.row ||
    sa.active.col !== sb.active.col ||
    sa.ranges.length !== sb.ranges.length ||
    !sameFields(a.activeRect, b.activeRect) ||
    !sameFields(a.sheet, b.sheet)
  )
    return false;
  return sa.ranges.every((r, i) => {
    const o = sb.ranges[i];
    return r.start.row === o.start.row && r.start.col === o.start.col && r.end.row === o.end.row && r.end.col === o.end.col;
  });
}

// Two records of plain values with the same members.
function sameFields<T extends object>(a: T, b: T): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key in x) {
    if (x[key] !== y[key] || !(key in y)) return false;
    count++;
  }
  for (const _ in y) count--;
  return count === 0;
}

function useGridWorkbook(): WorkbookView | null {
  const last = useRef<{ seen: WorkbookView | null; view: WorkbookView | null }>({ seen: null, view: null });
  return useMirror((s) => {
    const w = s.workbook;
    const held = last.current;
    if (w === held.seen) return held.view;
    const keep = w !== null && held.view !== null && sameGridMembers(w, held.view);
    last.current = { seen: w, view: keep ? held.view : w };
    return last.current.view;
  });
}

export default function SheetGrid() {
  const workbook = useGridWorkbook();
  const gridLines = useMirror((s) => s.app?.settings.gridLines ?? true);
  const zoom = useMirror((s) => s.app?.settings.zoom ?? 1);
  const editOpen = useEditSession((s) => s.open);
  const lensOn = useMirror((s) => s.app?.showCellLens ?? false);
  const activeRow = workbook?.selection.active.row ?? 0;
  const activeCol = workbook?.selection.active.col ?? 0;
  const keep = useLensKeep(activeRow, activeCol);
  const area = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const gridEl = useRef<HTMLDivElement>(null);
  const panes = useRef<Record<Pane | "charts" | "colHeads" | "rowHeads" | "slicers", HTMLDivElement | null>>({
    charts: null,
    corner: null,
    top: null,
    left: null,
    body: null,
    colHeads: null,
    rowHeads: null,
    slicers: null,
  });
  const scroll = useRef<Scroll>({ top: 0, left: 0 });
  const hasWorkbook = workbook !== null;
  // Nothing is drawn before the area is measured (in the layout effect below, before the first paint),
  // so the first cells are drawn once, for the size they are shown at. Drawing them in the first render
  // for the size the area has in the usual layout of the window saved nothing: the cells' rendering,
  // style and layout are the same work before the first frame either way.
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [, repaint] = useReducer((n: number) => n + 1, 0);
  const drawKey = useRef("");
  const slotSizes = useRef<SlotSizes>({ sheetId: "", rows: 1, cols: 1 });
  const colCache = useRef<ColumnCache | null>(null);
  const dimming = useRef(new RowDimming());
  const shownHeads = useRef<{ sheetId: string; cols: React.ReactElement[]; rows: React.ReactElement[] }>({ sheetId: "", cols: [], rows: [] });
  const shownRows = useRef<{ sheetId: string; rows: Map<string, PlacedRow> }>({ sheetId: "", rows: new Map() });
  const drag = useRef(false);
  const lastDragCell = useRef("");
  const lastAnnounced = useRef<string | null>(null);
  const [commentTip, setCommentTip] = useState<CommentTip | null>(null);
  const [listPopup, setListPopup] = useState<ListPopupPlace | null>(null);
  const closeListPopup = useCallback(() => setListPopup(null), []);
  const commentTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const source = useMemo(() => {
    const made = new ViewportSource((w) => act("viewport", w) as Promise<Viewport>, () => repaint());
    if (firstWindow) made.offer(firstWindow.window, firstWindow.reply);
    firstWindow = null;
    return made;
  }, []);

  // The area's size, less the header strips.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const width = Math.max(0, el.clientWidth - rowHeaderWidth);
      const height = Math.max(0, el.clientHeight - columnHeaderHeight);
      setSize((now) => (now.width === width && now.height === height ? now : { width, height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [hasWorkbook]);

  const visible: PixelWindow = { top: scroll.current.top, left: scroll.current.left, width: size.width, height: size.height };
  const vp = workbook ? source.get(workbook.paintKey, workbook.activeSheetId, visible) : null;
  const geometry = useMemo(() => (vp ? new GridGeometry(vp) : null), [vp]);
  const entries = useMemo(() => {
    const map = new Map<number, CellEntry>();
    vp?.cells.forEach((e) => map.set(e.row * 65536 + e.col, e));
    return map;
  }, [vp]);

  // Pane offsets follow the scroll position without rendering.
  const placePanes = useCallback(() => {
    const { top, left } = scroll.current;
    const p = panes.current;
    if (p.body) p.body.style.transform = `translate(${-left}px, ${-top}px)`;
    if (p.charts) p.charts.style.transform = `translate(${-left}px, ${-top}px)`;
    if (p.slicers) p.slicers.style.transform = `translate(${-left}px, ${-top}px)`;
    if (p.top) p.top.style.transform = `translate(${-left}px, 0)`;
    if (p.left) p.left.style.transform = `translate(0, ${-top}px)`;
    if (p.colHeads) p.colHeads.style.transform = `translate(${-left}px, 0)`;
    if (p.rowHeads) p.rowHeads.style.transform = `translate(0, ${-top}px)`;
  }, []);

  const keyOf = (v: Viewport | null) => {
    if (!v) return "";
    const rows = drawnRows(v, scroll.current, size);
    const cols = drawnCols(v, scroll.current, size);
    return `${rows[0]?.row}:${rows[rows.length - 1]?.row}:${cols[0]?.col}:${cols[cols.length - 1]?.col}`;
  };

  const onScroll = () => {
    const el = scroller.current!;
    scroll.current = { top: el.scrollTop, left: el.scrollLeft };
    placePanes();
    const v = workbook ? source.get(workbook.paintKey, workbook.activeSheetId, { ...scroll.current, ...size }) : null;
    const key = `${keyOf(v)}|${v === vp}`;
    if (key !== drawKey.current || v !== vp) {
      drawKey.current = key;
      repaint();
    }
  };

  useLayoutEffect(placePanes);

  // The first painted cells, for the start-up measurement.
  const painted = vp !== null && vp.cells.length > 0 && size.width > 0;
  useEffect(() => {
    if (painted && performance.getEntriesByName("vg-grid-painted").length === 0) performance.mark("vg-grid-painted");
  }, [painted]);

  // Switching sheets starts at the top-left.
  const sheetId = workbook?.activeSheetId;
  useEffect(() => {
    const el = scroller.current;
    if (el && (scroll.current.top !== 0 || scroll.current.left !== 0)) {
      el.scrollTop = 0;
      el.scrollLeft = 0;
      scroll.current = { top: 0, left: 0 };
    }
  }, [sheetId]);

  // Keeps the active cell in view (once the area's size is known). The scroll position is the one the
  // grid follows rather than the scroll area's own: reading that would lay the page out here, between
  // the drawing of the move and its frame.
  const active = workbook?.selection.active;
  const rect = workbook?.activeRect;
  const measured = size.width > 0 && size.height > 0;
  useEffect(() => {
    const el = scroller.current;
    if (!el || !rect || !workbook || !measured) return;
    const { frozenRows, frozenCols, frozenTop, frozenLeft } = workbook.sheet;
    const at = scroll.current;
    if (active && active.row >= frozenRows) {
      const top = rect.top - frozenTop;
      if (top < at.top) el.scrollTop = top;
      else if (rect.top + rect.height > at.top + size.height) el.scrollTop = rect.top + rect.height - size.height;
    }
    if (active && active.col >= frozenCols) {
      const left = rect.left - frozenLeft;
      if (left < at.left) el.scrollLeft = left;
      else if (rect.left + rect.width > at.left + size.width) el.scrollLeft = rect.left + rect.width - size.width;
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active?.row, active?.col, sheetId, measured]);

  // Tells screen readers where the active cell went. The live region's text is set here rather than
  // through state, so the move is not drawn a second time.
  const live = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!workbook) return;
    const key = `${workbook.selection.active.row},${workbook.selection.active.col}`;
    if (key === lastAnnounced.current) return;
    lastAnnounced.current = key;
    announce(announcementFor(workbook.selection.active.row, workbook.selection.active.col, workbook.activeCellValue));
    const records = drainAnnouncements();
    if (records.length > 0 && live.current) live.current.textContent = records.map((r) => r.text).join(". ");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [workbook?.selection.active.row, workbook?.selection.active.col, sheetId]);

  const marks: CellMarkHandlers = useMemo(
    () => ({
      commentEnter: (row, col, comment, target) => {
        if (commentTimer.current) clearTimeout(commentTimer.current);
        commentTimer.current = setTimeout(() => {
          const box = target.getBoundingClientRect();
          setCommentTip({ row, col, x: box.right, y: box.top, comment });
        }, commentOpenDelayMs);
      },
      commentLeave: () => {
        if (commentTimer.current) clearTimeout(commentTimer.current);
        commentTimer.current = setTimeout(() => setCommentTip(null), commentCloseDelayMs);
      },
      commentPress: (row, col) => window.dispatchEvent(new CustomEvent("vg-open-comment", { detail: { row, col } })),
      // The press stays with the button: the active cell does not move.
      listPress: (row, col, target) => {
        const box = target.getBoundingClientRect();
        setListPopup({ row, col, x: box.left, y: box.bottom });
      },
    }),
    [],
  );
  useEffect(() => () => {
    if (commentTimer.current) clearTimeout(commentTimer.current);
  }, []);

  // The Cell Lens fades hundreds of cells at once; their transition events are of no use to anyone, and
  // handing each to the page's event handling costs frames. They are stopped before they reach it.
  useEffect(() => {
    const names = ["transitionrun", "transitionstart", "transitionend", "transitioncancel"];
    const stop = (e: Event) => {
      if ((e.target as Element | null)?.classList?.contains("vg-cell")) e.stopPropagation();
    };
    names.forEach((name) => window.addEventListener(name, stop, true));
    return () => names.forEach((name) => window.removeEventListener(name, stop, true));
  }, []);

  const pointInArea = (e: { clientX: number; clientY: number }) => {
    const box = area.current!.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };

  const onCellPress = (e: React.MouseEvent) => {
    if (e.button !== 0 || !workbook) return;
    const cellEl = (e.target as HTMLElement).closest<HTMLElement>("[data-row]");
    if (!cellEl) return;
    const row = Number(cellEl.dataset.row);
    const col = Number(cellEl.dataset.col);
    const ctrl = e.ctrlKey || e.metaKey;
    const link = (e.target as HTMLElement).closest<HTMLElement>("[data-link]")?.dataset.link;
    if (ctrl && link) {
      e.preventDefault();
      if (isOpenableLink(link)) window.open(link, "_blank", "noopener,noreferrer");
      return;
    }
    if (useEditSession.getState().open) commitEdit();
    if (workbook.formatPainterActive) {
      send("setActive", { row, col }).then(() => send("applyFormatPainter"));
      return;
    }
    if (ctrl) {
      inOrder(() => {
        const ranges = useMirror.getState().workbook?.selection.ranges ?? [];
        const selection = { active: { row, col }, ranges: [...ranges, { start: { row, col }, end: { row, col } }] };
        return act("setSelection", { selection });
      }).catch(() => {});
    } else if (e.shiftKey) {
      send("extendSelection", { row, col });
    } else {
      callClosingEdit("setActive", { row, col });
    }
    drag.current = true;
    lastDragCell.current = `${row},${col}`;
    gridEl.current?.focus({ preventScroll: true });
    e.preventDefault();
  };

  const onAreaMove = (e: React.MouseEvent) => {
    if (!drag.current || !geometry) return;
    const { x, y } = pointInArea(e);
    const cell = geometry.cellAt(x, y, scroll.current);
    const key = `${cell.row},${cell.col}`;
    if (key === lastDragCell.current) return;
    lastDragCell.current = key;
    send("extendSelection", cell);
  };

  const onKeyDown = async (e: React.KeyboardEvent) => {
    if (!workbook || useEditSession.getState().open) return;
    if ((e.target as HTMLElement).tagName === "INPUT") return;
    const ctrl = e.ctrlKey || e.metaKey;
    const arrows: Record<string, [number, number, string]> = {
      ArrowUp: [-1, 0, "up"],
      ArrowDown: [1, 0, "down"],
      ArrowLeft: [0, -1, "left"],
      ArrowRight: [0, 1, "right"],
    };
    const arrow = arrows[e.key];
    if (arrow) {
      e.preventDefault();
      if (ctrl) {
        const extend = e.shiftKey;
        inOrder(async () => {
          const target = (await act("navigationTarget", { direction: arrow[2] })) as { row: number; col: number };
          await act(extend ? "extendSelection" : "setActive", target);
        }).catch(() => {});
      } else {
        send("moveActive", { dRow: arrow[0], dCol: arrow[1], extend: e.shiftKey });
      }
      return;
    }
    const pageRows = Math.floor(size.height / 24);
    switch (e.key) {
      case "Tab":
        e.preventDefault();
        send("moveActive", { dRow: 0, dCol: e.shiftKey ? -1 : 1, extend: false });
        return;
      case "Enter":
      case "F2":
        e.preventDefault();
        beginEdit(undefined, "grid");
        return;
      case "Delete":
      case "Backspace":
        e.preventDefault();
        send("deleteCells");
        dirty();
        return;
      case "Escape":
        // With no edit open, Escape disarms the format painter.
        send(workbook.formatPainterActive ? "cancelFormatPainter" : "cancelEdit");
        return;
      case "Home":
        e.preventDefault();
        inOrder(() => act("setActive", { row: ctrl ? 0 : activeNow().row, col: 0 })).catch(() => {});
        return;
      case "End":
        e.preventDefault();
        inOrder(() => {
          const wb = useMirror.getState().workbook!;
          return act("setActive", { row: ctrl ? wb.sheet.maxUsedRow : activeNow().row, col: wb.sheet.maxUsedCol });
        }).catch(() => {});
        return;
      case "PageDown":
      case "PageUp":
        e.preventDefault();
        send("moveActive", { dRow: e.key === "PageDown" ? pageRows : -pageRows, dCol: 0, extend: e.shiftKey });
        return;
    }
    if (ctrl) {
      if (e.key === "c") send("copy");
      else if (e.key === "x") {
        send("cut");
        dirty();
      } else if (e.key === "v") {
        send("paste");
        dirty();
      } else if (e.key === "a") {
        e.preventDefault();
        send("selectAll");
      }
      return;
    }
    // Alt+character is a shortcut (Alt+= is AutoSum), not typing.
    if (e.key.length === 1 && !e.altKey) {
      // The character becomes the edit's text here, not through the key's default action.
      e.preventDefault();
      beginEdit(e.key, "grid");
    }
  };

  const onDoubleClick = (e: React.MouseEvent) => {
    if (!(e.target as HTMLElement).closest("[data-row]")) return;
    beginEdit(undefined, "grid");
  };

  // Header clicks and the resize grips; they read nothing that changes, so the headers keep them.
  const headerHandlers: HeaderHandlers = useMemo(() => {
    const press = (kind: HeaderKind, index: number, e: Pick<React.MouseEvent, "button" | "preventDefault">) => {
      if (e.button !== 0) return;
      e.preventDefault();
      gridEl.current?.focus({ preventScroll: true });
      const go = () => callClosingEdit("setActive", kind === "col" ? { row: 0, col: index } : { row: index, col: 0 });
      // An open edit is committed before the header takes the selection.
      if (useEditSession.getState().open) commitEdit().then(go);
      else go();
    };
    const gripPress = (kind: HeaderKind, index: number, startSize: number, e: React.MouseEvent) => {
      if (e.button !== 0) return;
      e.preventDefault();
      e.stopPropagation();
      const start = kind === "col" ? e.clientX : e.clientY;
      let moved = false;
      let busy = false;
      let wanted: number | null = null;
      const flush = () => {
        if (busy || wanted === null) return;
        busy = true;
        const value = wanted;
        wanted = null;
        send(kind === "col" ? "resizeCol" : "resizeRow", kind === "col" ? { col: index, width: value } : { row: index, height: value })
          .finally(() => {
            busy = false;
            flush();
          });
      };
      const move = (m: MouseEvent) => {
        moved = true;
        wanted = startSize + ((kind === "col" ? m.clientX : m.clientY) - start);
        flush();
      };
      const up = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
        if (!moved) press(kind, index, { button: 0, preventDefault() {} });
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    };
    const gripDoubleClick = (kind: HeaderKind, index: number, e: React.MouseEvent) => {
      e.stopPropagation();
      send(kind === "col" ? "autoFitCol" : "autoFitRow", kind === "col" ? { col: index } : { row: index });
    };
    return { press, gripPress, gripDoubleClick };
  }, []);

  if (!workbook) return <div className="min-h-0 flex-1 bg-vg-bg" data-testid="sheet-grid" />;

  const sheet = workbook.sheet;
  const selection = workbook.selection;
  const rows = vp ? drawnRows(vp, scroll.current, size) : [];
  const cols = vp ? drawnCols(vp, scroll.current, size) : [];
  drawKey.current = `${keyOf(vp)}|true`;
  const byPane: Record<Pane, React.ReactNode[]> = { corner: [], top: [], left: [], body: [] };
  // The rows drawn, by pane and box, with their place in the pane's list.
  const placed = new Map<string, PlacedRow>();
  if (vp) {
    const slots = cellSlots(slotSizes.current, workbook.activeSheetId, rows, cols, vp);
    const paneCols = paneColumns(colCache.current, vp, cols, slots.cols);
    colCache.current = paneCols;
    const ranges = selection.ranges.map(normalize);
    // Each pane lists its rows, and each row its cells, in the order of their boxes (frozen ones first),
    // which scrolling does not change: listed in sheet order, a scrolled screen would move most boxes
    // in the document, and every box moved is styled and laid out afresh.
    const order = (row: number) => (row < vp.frozenRows ? row - vp.frozenRows : row % slots.rows);
    for (const r of rows) {
      const rowFrozen = r.row < vp.frozenRows;
      const key = rowFrozen ? `f${r.row}` : String(r.row % slots.rows);
      const inRow = ranges.filter((n) => r.row >= n.start.row && r.row <= n.end.row);
      const place = (pane: Pane, list: PaneCols) => {
        if (list.list.length === 0) return;
        let selected = "";
        if (inRow.length > 0) {
          for (const c of list.list) selected += inRow.some((n) => c.col >= n.start.col && c.col <= n.end.col) ? "1" : "0";
        }
        const dimmed = keep === null ? "" : dimming.current.of(keep, r.row, pane, list.list);
        placed.set(`${pane}|${key}`, {
          pane,
          order: order(r.row),
          row: (
            <GridRow
              key={key}
              row={r}
              y={columnHeaderHeight + r.top}
              cols={list}
              vp={vp}
              entries={entries}
              frozen={pane !== "body"}
              gridLines={gridLines}
              selected={selected}
              dimmed={dimmed}
              marks={marks}
            />
          ),
        });
      };
      place(rowFrozen ? "corner" : "left", paneCols.frozen);
      place(rowFrozen ? "top" : "body", paneCols.scrolled);
    }
    // While the cells of the screen are on their way, the boxes drawn before stay (scrolled out of view
    // or still showing their row), so that the reply fills them in rather than building every box anew.
    const before = shownRows.current;
    if (!source.covering && before.sheetId === workbook.activeSheetId) {
      for (const [key, row] of before.rows) if (!placed.has(key)) placed.set(key, row);
    }
  }
  shownRows.current = { sheetId: workbook.activeSheetId, rows: placed };
  for (const { pane, row } of [...placed.values()].sort((a, b) => a.order - b.order)) byPane[pane].push(row);

  const activePane = paneOf(selection.active.row, selection.active.col, sheet.frozenRows, sheet.frozenCols);
  const ar = workbook.activeRect;
  if (editOpen) {
    byPane[activePane].push(
      <CellEditor
        key="editor"
        x={rowHeaderWidth + ar.left}
        y={columnHeaderHeight + ar.top}
        width={ar.width}
        height={ar.height}
      />,
    );
  }

  const contentWidth = (vp?.contentWidth ?? 26 * 96) + rowHeaderWidth;
  const contentHeight = (vp?.contentHeight ?? 100 * 24) + columnHeaderHeight;
  const paneStyle = "absolute left-0 top-0";
  const colHeads = vp ? headerCols(vp, scroll.current, size) : [];
  const rowHeads = vp ? headerRows(vp, scroll.current, size) : [];
  // The scrolled headers are kept like the rows while the screen's cells are on their way.
  const scrolledHeads = (kind: "cols" | "rows", list: React.ReactElement[]): React.ReactElement[] => {
    const before = shownHeads.current;
    const kept = vp && !source.covering && before.sheetId === workbook.activeSheetId ? before[kind].slice(list.length) : [];
    const all = kept.length > 0 ? list.concat(kept) : list;
    shownHeads.current = { ...shownHeads.current, sheetId: workbook.activeSheetId, [kind]: all };
    return all;
  };

  return (
    <div
      ref={area}
      data-testid="sheet-grid"
      data-grid-area=""
      className="relative min-h-0 flex-1 overflow-hidden bg-vg-bg"
      style={{ fontSize: zoom !== 1 ? `${zoom * 100}%` : undefined }}
      onMouseMove={onAreaMove}
      onMouseUp={() => (drag.current = false)}
    >
      <div ref={live} role="status" aria-live="polite" aria-atomic="true" className="sr-only" data-testid="grid-live" />
      <div ref={scroller} className="absolute inset-0 overflow-auto" onScroll={onScroll} data-testid="grid-scroller">
        <div
          ref={gridEl}
          role="grid"
          aria-label="Spreadsheet"
          aria-rowcount={sheet.rowExtent}
          aria-colcount={sheet.colExtent}
          tabIndex={0}
          className="sticky left-0 top-0 overflow-hidden outline-none"
          style={{ width: size.width + rowHeaderWidth, height: size.height + columnHeaderHeight }}
          onMouseDown={onCellPress}
          onDoubleClick={onDoubleClick}
          onKeyDown={onKeyDown}
        >
          <div ref={(el) => void (panes.current.body = el)} className={paneStyle}>
            {byPane.body}
          </div>
          {/* Charts float over every cell of the scrolling area and under the frozen panes. */}
          <div
            ref={(el) => void (panes.current.charts = el)}
            className={`${paneStyle} pointer-events-none`}
            style={{ zIndex: 10 }}
            data-testid="chart-layer"
          >
            <ChartLayer sheetId={workbook.activeSheetId} />
          </div>
          <div ref={(el) => void (panes.current.left = el)} className={paneStyle} style={{ zIndex: 20 }}>
            {byPane.left}
          </div>
          <div ref={(el) => void (panes.current.top = el)} className={paneStyle} style={{ zIndex: 21 }}>
            {byPane.top}
          </div>
          <div className={paneStyle} style={{ zIndex: 22 }}>
            {byPane.corner}
          </div>
          {/* Slicer panels scroll with the cells, above every pane. */}
          <div ref={(el) => void (panes.current.slicers = el)} className={paneStyle} style={{ zIndex: 24 }}>
            <div className="absolute" style={{ left: rowHeaderWidth, top: columnHeaderHeight }}>
              <SlicerLayer />
            </div>
          </div>
        </div>
        <div style={{ width: contentWidth, height: contentHeight, marginTop: -(size.height + columnHeaderHeight) }} />
      </div>

      {/* Column header bar */}
      <div
        className="absolute left-0 top-0 z-40 overflow-hidden border-b border-vg-border bg-vg-header-bg"
        style={{ height: columnHeaderHeight, right: 0 }}
        data-testid="column-headers"
      >
        <div ref={(el) => void (panes.current.colHeads = el)} className="absolute left-0 top-0 h-full">
          {scrolledHeads(
            "cols",
            colHeads.filter((c) => c.col >= sheet.frozenCols).map((c, i) => columnHeader(c.col, c.left, c.width, false, i)),
          )}
        </div>
        {colHeads.filter((c) => c.col < sheet.frozenCols).map((c) => columnHeader(c.col, c.left, c.width, true))}
        <div className="absolute left-0 top-0 z-10 h-full border-r border-vg-border bg-vg-header-bg" style={{ width: rowHeaderWidth }} />
      </div>
      {/* Row header strip */}
      <div
        className="absolute left-0 z-40 overflow-hidden bg-vg-header-bg"
        style={{ top: columnHeaderHeight, width: rowHeaderWidth, bottom: 0 }}
        data-testid="row-headers"
      >
        <div ref={(el) => void (panes.current.rowHeads = el)} className="absolute left-0 top-0 w-full">
          {scrolledHeads(
            "rows",
            rowHeads.filter((r) => r.row >= sheet.frozenRows).map((r, i) => rowHeader(r.row, r.top, r.height, false, i)),
          )}
        </div>
        {rowHeads.filter((r) => r.row < sheet.frozenRows).map((r) => rowHeader(r.row, r.top, r.height, true))}
      </div>
      {sheet.frozenRows > 0 && (
        <div
          className="pointer-events-none absolute left-0 right-0 z-50"
          style={{ top: columnHeaderHeight + sheet.frozenTop, height: 2, background: "var(--vg-frozen-border)" }}
        />
      )}
      {sheet.frozenCols > 0 && (
        <div
          className="pointer-events-none absolute bottom-0 top-0 z-50"
          style={{ left: rowHeaderWidth + sheet.frozenLeft, width: 2, background: "var(--vg-frozen-border)" }}
        />
      )}
      {lensOn && (
        <div
          data-testid="lens-frame"
          className="pointer-events-none absolute inset-0 z-[55]"
          style={{
            boxShadow: keep
              ? "inset 0 0 0 1.5px rgba(22,160,109,0.55), inset 0 0 24px rgba(22,160,109,0.09)"
              : "inset 0 0 0 1px rgba(22,160,109,0.20)",
            transition: "box-shadow 0.2s",
          }}
        />
      )}
      {geometry && <GridOverlays workbook={workbook} geometry={geometry} size={size} scroller={scroller} area={area} />}
      {sheet.empty && !editOpen && <EmptySheetOnboarding />}
      {listPopup && <ValidationListPopup place={listPopup} onClose={closeListPopup} />}
      {commentTip && (
        <CommentTooltip
          x={commentTip.x}
          y={commentTip.y}
          comment={commentTip.comment}
          onMouseEnter={() => commentTimer.current && clearTimeout(commentTimer.current)}
          onMouseLeave={() => setCommentTip(null)}
        />
      )}
    </div>
  );

  // Scrolled headers are keyed by their place on screen, so scrolling redraws them where they are.
  function columnHeader(col: number, left: number, width: number, frozen: boolean, place?: number) {
    return (
      <ColumnHeader
        key={place ?? col}
        index={col}
        offset={left}
        size={width}
        frozen={frozen}
        lastFrozen={frozen && col === sheet.frozenCols - 1}
        active={col === selection.active.col}
        filter={sheet.filterColumn === col}
        handlers={headerHandlers}
      />
    );
  }

  function rowHeader(row: number, top: number, height: number, frozen: boolean, place?: number) {
    return (
      <RowHeader
        key={place ?? row}
        index={row}
        offset={top}
        size={height}
        frozen={frozen}
        lastFrozen={frozen && row === sheet.frozenRows - 1}
        active={row === selection.active.row}
        handlers={headerHandlers}
      />
    );
  }
}

export type { WorkbookView };
