// The active cell's traces over the grid while the Cell Lens is on: formula badges, precedent and
// dependent marks, outlined precedent ranges with their labels, and arrows into and out of the cell.
import { memo, useEffect, useMemo, useState, type CSSProperties, type ReactNode } from "react";
import { act } from "../../app/actions";
import { columnHeaderHeight, rowHeaderWidth } from "../grid/geometry";
import type { WorkbookView } from "../grid/types";
import { cellBox, rangeBox, type Placement } from "./GridOverlays";
import {
  arrowHeadTransform,
  centre,
  clampIntoView,
  rangeBoxShown,
  rangeLabelPlace,
  shortenedLine,
  visibleBox,
  type Box,
  type Point,
  type ViewSize,
} from "./overlayGeometry";

type RC = [number, number];
type TraceRange = { start: RC; end: RC; ref: string };
export type Trace = { precedents: RC[]; precedentRanges: TraceRange[]; direct: RC[]; indirect: RC[]; badges: RC[] };

const trace = (alpha: number) => `rgba(22,160,109,${alpha})`;
export const maxPrecedentArrows = 10;
export const maxDependentArrows = 24;

// The visible cells' rows and columns (frozen ones included), for the core's badge list.
function visibleCells(p: Placement, size: ViewSize) {
  const a = p.geometry.cellAt(rowHeaderWidth, columnHeaderHeight, p.scroll);
  const b = p.geometry.cellAt(rowHeaderWidth + size.width, columnHeaderHeight + size.height, p.scroll);
  return { top: p.frozenRows > 0 ? 0 : a.row, left: p.frozenCols > 0 ? 0 : a.col, bottom: b.row, right: b.col };
}

type Line = { from: Point; to: Point };

// Arrows into the active cell: from each precedent range reaching into view (its centre clamped into
// the view), then from precedent cells outside every range; then out to the visible direct dependents.
export function traceArrows(
  t: Trace,
  p: Placement,
  size: ViewSize,
  active: { row: number; col: number },
): { upstream: Line[]; downstream: Line[] } {
  const upstream: Line[] = [];
  const downstream: Line[] = [];
  const activeBox = visibleBox(cellBox(p, active.row, active.col), size);
  if (!activeBox) return { upstream, downstream };
  const target = centre(activeBox);
  const intoActive = activeBox.height / 2 + 3;
  for (const r of t.precedentRanges) {
    if (upstream.length >= maxPrecedentArrows) break;
    const box = rangeBox(p, { start: { row: r.start[0], col: r.start[1] }, end: { row: r.end[0], col: r.end[1] } });
    if (!rangeBoxShown(box, size)) continue;
    const line = shortenedLine(clampIntoView(centre(box), size), target, intoActive);
    if (line) upstream.push(line);
  }
  const inRange = (row: number, col: number) =>
    t.precedentRanges.some(
      (r) =>
        row >= Math.min(r.start[0], r.end[0]) &&
        row <= Math.max(r.start[0], r.end[0]) &&
        col >= Math.min(r.start[1], r.end[1]) &&
        col <= Math.max(r.start[1], r.end[1]),
    );
  for (const [row, col] of t.precedents) {
    if (upstream.length >= maxPrecedentArrows) break;
    if (inRange(row, col)) continue;
    const box = visibleBox(cellBox(p, row, col), size);
    if (!box) continue;
    const line = shortenedLine(centre(box), target, intoActive);
    if (line) upstream.push(line);
  }
  for (const [row, col] of t.direct) {
    if (downstream.length >= maxDependentArrows) break;
    if (row === active.row && col === active.col) continue;
    const box = visibleBox(cellBox(p, row, col), size);
    if (!box) continue;
    const line = shortenedLine(target, centre(box), box.height / 2 + 3);
    if (line) downstream.push(line);
  }
  return { upstream, downstream };
}

const RangeBox = memo(function RangeBox({ box, label, size }: { box: Box; label: string; size: ViewSize }) {
  const w = Math.max(2, box.width);
  const h = Math.max(2, box.height);
  const at = rangeLabelPlace(box, size);
  return (
    <>
      <div
        data-testid="trace-range"
        className="vg-trace-range pointer-events-none absolute rounded-[3px]"
        style={{ left: box.x, top: box.y, width: w, height: h, border: `2px solid ${trace(1)}`, zIndex: 4 }}
      />
      <div
        data-testid="trace-range-label"
        className="pointer-events-none absolute rounded-[2px] px-[3px]"
        style={{
          right: `calc(100% - ${at.right}px)`,
          top: at.top,
          height: 12,
          lineHeight: "12px",
          fontSize: 9,
          fontWeight: 700,
          fontFamily: "Consolas, 'SF Mono', monospace",
          fontVariantNumeric: "tabular-nums",
          color: "var(--vg-accent-foreground)",
          background: trace(1),
          boxShadow: "0 1px 2px rgba(0,0,0,0.3)",
          zIndex: 5,
        }}
      >
        {label}
      </div>
    </>
  );
});

const pulseStyle = `
@keyframes vg-trace-pulse { from { box-shadow: 0 0 0 0 rgba(22,160,109,0.55); } to { box-shadow: 0 0 0 6px rgba(22,160,109,0); } }
.vg-trace-range { animation: vg-trace-pulse 0.62s cubic-bezier(0.16,1,0.3,1) 1; }
@media (prefers-reduced-motion: reduce) { .vg-trace-range { animation: none; } }
`;

export default function DependencyOverlay({ workbook, placement: p, size }: { workbook: WorkbookView; placement: Placement; size: ViewSize }) {
  const active = workbook.selection.active;
  const cells = visibleCells(p, size);
  const askKey = JSON.stringify([workbook.paintKey, workbook.activeSheetId, active.row, active.col, cells]);
  const [t, setTrace] = useState<Trace | null>(null);

  useEffect(() => {
    let live = true;
    act("dependencyTrace", cells)
      .then((r) => live && setTrace(r as Trace))
      .catch(() => {});
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [askKey]);

  const drawn = useMemo(() => {
    if (!t) return null;
    const isActive = (row: number, col: number) => row === active.row && col === active.col;
    const badges: ReactNode[] = [];
    for (const [row, col] of t.badges) {
      const box = visibleBox(cellBox(p, row, col), size);
      if (!box) continue;
      badges.push(
        <span
          key={`b${row},${col}`}
          data-testid="formula-badge"
          className="pointer-events-none absolute flex items-center rounded-[2px] px-[2px] italic"
          style={{
            left: box.x + box.width - 15,
            top: box.y + 1,
            height: 9,
            fontSize: 7,
            fontWeight: 700,
            fontFamily: "Cambria, Georgia, serif",
            color: trace(1),
            background: trace(0.1),
            border: `0.5px solid ${trace(0.3)}`,
            zIndex: 3,
          }}
        >
          ƒ
        </span>,
      );
    }
    const marks: ReactNode[] = [];
    const seen = new Set<string>();
    const mark = (list: RC[], kind: string, style: CSSProperties) => {
      for (const [row, col] of list) {
        const k = `${row},${col}`;
        if (seen.has(k)) continue;
        seen.add(k);
        if (isActive(row, col)) continue;
        const box = visibleBox(cellBox(p, row, col), size);
        if (!box) continue;
        marks.push(
          <div
            key={`m${k}`}
            data-testid={`trace-${kind}`}
            className="pointer-events-none absolute"
            style={{ left: box.x, top: box.y, width: box.width, height: box.height, zIndex: 4, ...style }}
          />,
        );
      }
    };
    mark(t.precedents, "precedent", { background: trace(0.1), border: `1px solid ${trace(0.42)}` });
    mark(t.direct, "direct", { border: `1.5px dashed ${trace(1)}` });
    mark(t.indirect, "indirect", { border: `1px dashed ${trace(0.42)}` });
    const boxes = t.precedentRanges.map((r, i) => {
      const box = rangeBox(p, { start: { row: r.start[0], col: r.start[1] }, end: { row: r.end[0], col: r.end[1] } });
      return rangeBoxShown(box, size) ? <RangeBox key={`${workbook.activeSheetId}|${active.row},${active.col}|${r.ref}|${i}`} box={box} label={r.ref} size={size} /> : null;
    });
    const arrows = traceArrows(t, p, size, active);
    return { badges, marks, boxes, arrows };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, p.scroll, p.geometry, size.width, size.height, active.row, active.col]);

  if (!drawn) return null;
  const { upstream, downstream } = drawn.arrows;
  if (drawn.badges.length === 0 && t && t.precedents.length + t.direct.length + t.indirect.length === 0) return null;
  return (
    <>
      <style>{pulseStyle}</style>
      {drawn.badges}
      {drawn.marks}
      {drawn.boxes}
      {upstream.length + downstream.length > 0 && (
        <svg
          className="pointer-events-none absolute left-0 top-0"
          width={rowHeaderWidth + size.width}
          height={columnHeaderHeight + size.height}
          style={{ zIndex: 5 }}
          data-testid="trace-arrows"
        >
          {upstream.map((l, i) => (
            <g key={`u${i}`} data-testid="arrow-upstream">
              <line x1={l.from.x} y1={l.from.y} x2={l.to.x} y2={l.to.y} stroke={trace(0.85)} strokeWidth={1.25} strokeLinecap="round" />
              <path d="M0 0 L6 3 L0 6 z" fill={trace(1)} transform={arrowHeadTransform(l)} />
            </g>
          ))}
          {downstream.map((l, i) => (
            <g key={`d${i}`} data-testid="arrow-downstream">
              <line
                x1={l.from.x}
                y1={l.from.y}
                x2={l.to.x}
                y2={l.to.y}
                stroke={trace(0.48)}
                strokeWidth={1.25}
                strokeDasharray="3 2.5"
                strokeLinecap="round"
              />
              <path d="M0 0 L6 3 L0 6 z" fill={trace(0.62)} transform={arrowHeadTransform(l)} />
            </g>
          ))}
        </svg>
      )}
    </>
  );
}
