// The layers over the grid's cells, placed by the grid's placement rule in the grid area's coordinates:
// the selection overlay (ranges, active-cell frame, fill handle) and, while the Cell Lens is on, the
// dependency overlay. They follow the scroll offsets of the grid's scroll area.
import { useEffect, useRef, useState, type RefObject } from "react";
import { useMirror } from "../../app/mirror";
import { columnHeaderHeight, rowHeaderWidth, type GridGeometry, type Scroll } from "../grid/geometry";
import { useEditSession } from "../grid/editSession";
import { send } from "../grid/inOrder";
import type { CellRange, WorkbookView } from "../grid/types";
import DependencyOverlay from "./DependencyOverlay";
import { clipAtHeaders, fillHandleBox, fillTarget, type Box } from "./overlayGeometry";

export type Placement = {
  geometry: GridGeometry;
  scroll: Scroll;
  frozenRows: number;
  frozenCols: number;
};

// A cell's box by the placement rule: frozen rows and columns do not move with the scroll.
export function cellBox(p: Placement, row: number, col: number): Box {
  const r = p.geometry.row(row);
  const c = p.geometry.col(col);
  return {
    x: rowHeaderWidth + c.start - (col < p.frozenCols ? 0 : p.scroll.left),
    y: columnHeaderHeight + r.start - (row < p.frozenRows ? 0 : p.scroll.top),
    width: c.size,
    height: r.size,
  };
}

// The box from the top-left of a range's first cell to the far edges of its last cell.
export function rangeBox(p: Placement, range: CellRange): Box {
  const top = Math.min(range.start.row, range.end.row);
  const bottom = Math.max(range.start.row, range.end.row);
  const left = Math.min(range.start.col, range.end.col);
  const right = Math.max(range.start.col, range.end.col);
  const a = cellBox(p, top, left);
  const b = cellBox(p, bottom, right);
  return { x: a.x, y: a.y, width: b.x + b.width - a.x, height: b.y + b.height - a.y };
}

const place = (b: Box) => ({ left: b.x, top: b.y, width: b.width, height: b.height });

function useScroll(scroller: RefObject<HTMLDivElement | null>): Scroll {
  const [scroll, setScroll] = useState<Scroll>({ top: 0, left: 0 });
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const update = () => setScroll((s) => (s.top === el.scrollTop && s.left === el.scrollLeft ? s : { top: el.scrollTop, left: el.scrollLeft }));
    update();
    el.addEventListener("scroll", update, { passive: true });
    return () => el.removeEventListener("scroll", update);
  }, [scroller]);
  return scroll;
}

type Props = {
  workbook: WorkbookView;
  geometry: GridGeometry;
  size: { width: number; height: number };
  scroller: RefObject<HTMLDivElement | null>;
  area: RefObject<HTMLDivElement | null>;
};

export default function GridOverlays({ workbook, geometry, size, scroller, area }: Props) {
  const scroll = useScroll(scroller);
  const lensOn = useMirror((s) => s.app?.showCellLens ?? false);
  // The open editor lies under this layer; the selection's tint would veil it.
  const editing = useEditSession((s) => s.open);
  const [dragTarget, setDragTarget] = useState<CellRange | null>(null);
  const dragging = useRef(false);
  const p: Placement = { geometry, scroll, frozenRows: workbook.sheet.frozenRows, frozenCols: workbook.sheet.frozenCols };
  const selection = workbook.selection;
  const first = selection.ranges[0];

  // Dragging the handle grows the first range along the axis the pointer moved most, to the cell under
  // the pointer; releasing fills that range from the first one.
  const startFill = (e: React.MouseEvent) => {
    if (e.button !== 0 || !first) return;
    e.preventDefault();
    e.stopPropagation();
    dragging.current = true;
    const origin = { x: e.clientX, y: e.clientY };
    let target: CellRange = first;
    const move = (ev: MouseEvent) => {
      const box = area.current?.getBoundingClientRect();
      const el = scroller.current;
      if (!box || !el) return;
      const cell = geometry.cellAt(ev.clientX - box.left, ev.clientY - box.top, { top: el.scrollTop, left: el.scrollLeft });
      target = fillTarget(first, cell, { x: ev.clientX - origin.x, y: ev.clientY - origin.y });
      setDragTarget(target);
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      dragging.current = false;
      setDragTarget(null);
      const n = fillTarget(first, first.end, { x: 0, y: 0 });
      const same =
        n.start.row === target.start.row && n.start.col === target.start.col && n.end.row === target.end.row && n.end.col === target.end.col;
      if (!same) {
        send("autoFillTo", { target });
        send("setDirty", { dirty: true });
      }
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const ranges = selection.ranges.map((r, i) => {
    const box = clipAtHeaders(rangeBox(p, r));
    if (!box) return null;
    return (
      <div
        key={`r${i}`}
        data-testid="selection-range"
        className="pointer-events-none absolute"
        style={{ ...place(box), zIndex: 5, background: editing ? undefined : "var(--vg-selection)", border: "2px solid var(--vg-selection-border)" }}
      />
    );
  });
  const activeBox = cellBox(p, selection.active.row, selection.active.col);
  const activeShown = activeBox.x + activeBox.width >= rowHeaderWidth && activeBox.y + activeBox.height >= columnHeaderHeight;
  const handle = first ? fillHandleBox(rangeBox(p, first)) : null;
  const preview = dragTarget ? clipAtHeaders(rangeBox(p, dragTarget)) : null;

  return (
    <div
      className="pointer-events-none absolute left-0 top-0 z-30 overflow-hidden"
      style={{ width: size.width + rowHeaderWidth, height: size.height + columnHeaderHeight }}
      data-testid="grid-overlays"
    >
      {ranges}
      {activeShown && (
        <div
          data-testid="active-cell"
          className="pointer-events-none absolute"
          style={{ ...place(activeBox), zIndex: 6, border: "2px solid var(--vg-accent)" }}
        />
      )}
      {handle && (
        <div
          data-testid="fill-handle"
          className="pointer-events-auto absolute"
          style={{ ...place(handle), zIndex: 7, background: "var(--vg-accent)", border: "1px solid var(--vg-bg)", cursor: "crosshair" }}
          onMouseDown={startFill}
        />
      )}
      {preview && (
        <div
          data-testid="fill-preview"
          className="pointer-events-none absolute"
          style={{ ...place(preview), zIndex: 7, border: "1px dashed var(--vg-accent)" }}
        />
      )}
      {lensOn && (
        <DependencyOverlay
          paintKey={workbook.paintKey}
          sheetId={workbook.activeSheetId}
          geometry={geometry}
          scroll={scroll}
          frozenRows={p.frozenRows}
          frozenCols={p.frozenCols}
          size={size}
        />
      )}
    </div>
  );
}
