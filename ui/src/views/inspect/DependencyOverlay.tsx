// The active cell's traces over the grid while the Cell Lens is on: formula badges, precedent and
// dependent marks, outlined precedent ranges with their labels, and arrows into and out of the cell.
// Badges and marks are many (400 and 3 x 600 at most), so each kind is one vector path rather than an
// element per cell; the badges follow the sheet and the scroll, not the active cell, and are not drawn
// again when it moves.
import { memo, useEffect, useMemo, useState } from "react";
import { act } from "../../app/actions";
import { columnHeaderHeight, rowHeaderWidth, type GridGeometry, type Scroll } from "../grid/geometry";
import { toA1Ref } from "../grid/gridText";
import { useLensTrace, type LensTrace, type RC } from "../grid/lensTraces";
import { cellBox, rangeBox, type Placement } from "./GridOverlays";
import {
  arrowHeadTransform,
  centre,
  clampIntoView,
  rangeBoxShown,
  rangeLabelPlace,
  roundedRectPath,
  shortenedLine,
  visibleBox,
  type Box,
  type Point,
  type ViewSize,
} from "./overlayGeometry";

const trace = (alpha: number) => `rgba(22,160,109,${alpha})`;
export const maxPrecedentArrows = 10;
export const maxDependentArrows = 24;

// The visible cells' rows and columns (frozen ones included), for the core's badge list.
function visibleCells(p: Placement, size: ViewSize) {
  const a = p.geometry.cellAt(rowHeaderWidth, columnHeaderHeight, p.scroll);
  const b = p.geometry.cellAt(rowHeaderWidth + size.width, columnHeaderHeight + size.height, p.scroll);
  return { top: p.frozenRows > 0 ? 0 : a.row, left: p.frozenCols > 0 ? 0 : a.col, bottom: b.row, right: b.col };
}

// The formula cells to badge, asked again only when the sheet, its content or the visible cells change.
function useBadges(paintKey: string, sheetId: string, cells: ReturnType<typeof visibleCells>): RC[] | null {
  const key = `${paintKey}|${sheetId}|${cells.top},${cells.left},${cells.bottom},${cells.right}`;
  const [badges, setBadges] = useState<RC[] | null>(null);
  useEffect(() => {
    let live = true;
    act("formulaBadges", cells)
      .then((list) => {
        if (live) setBadges((old) => (old && samePairs(old, list as RC[]) ? old : (list as RC[])));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return badges;
}

function holds(list: RC[], row: number, col: number): boolean {
  for (let i = 0; i < list.length; i++) if (list[i][0] === row && list[i][1] === col) return true;
  return false;
}

function samePairs(a: RC[], b: RC[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i][0] !== b[i][0] || a[i][1] !== b[i][1]) return false;
  return true;
}

const svgLayer = (size: ViewSize, zIndex: number) => ({
  className: "pointer-events-none absolute left-0 top-0",
  width: rowHeaderWidth + size.width,
  height: columnHeaderHeight + size.height,
  style: { zIndex },
});

// Badge: the function symbol on a small tinted plate at the cell's top-right corner.
export const badgeWidth = 8;
export const badgeHeight = 9;

const Badges = memo(function Badges({ badges, p, size }: { badges: RC[]; p: Placement; size: ViewSize }) {
  let plates = "";
  const xs: number[] = [];
  const ys: number[] = [];
  for (const [row, col] of badges) {
    const box = visibleBox(cellBox(p, row, col), size);
    if (!box) continue;
    const x = box.x + box.width - 15;
    const y = box.y + 1;
    plates += roundedRectPath(x + 0.25, y + 0.25, badgeWidth - 0.5, badgeHeight - 0.5, 2);
    xs.push(x + badgeWidth / 2);
    ys.push(y + 7);
  }
  if (xs.length === 0) return null;
  return (
    <svg {...svgLayer(size, 3)} data-testid="formula-badges" data-count={xs.length}>
      <path d={plates} fill={trace(0.1)} stroke={trace(0.3)} strokeWidth={0.5} />
      <text
        x={xs.join(" ")}
        y={ys.join(" ")}
        textAnchor="middle"
        fill={trace(1)}
        style={{ fontSize: 7, fontWeight: 700, fontStyle: "italic", fontFamily: "Cambria, Georgia, serif" }}
      >
        {"ƒ".repeat(xs.length)}
      </text>
    </svg>
  );
});

// One outline path over the visible boxes of the listed cells, each drawn inside its box like a border of
// `width`; `skip` says which cells are left out. Answers the path and how many cells it holds.
function outlinePath(list: RC[], p: Placement, size: ViewSize, width: number, skip: (row: number, col: number) => boolean) {
  let d = "";
  let count = 0;
  for (const [row, col] of list) {
    if (skip(row, col)) continue;
    const box = visibleBox(cellBox(p, row, col), size);
    if (!box) continue;
    const h = width / 2;
    d += `M${box.x + h} ${box.y + h}h${box.width - width}v${box.height - width}h${width - box.width}z`;
    count++;
  }
  return { d, count };
}

// Cell marks: precedents tinted, direct dependents with a dashed outline, indirect ones a fainter one;
// never on the active cell, and a cell takes the first kind it belongs to.
function markPaths(t: LensTrace, p: Placement, size: ViewSize, active: { row: number; col: number }) {
  const seen = new Set<number>([active.row * 65536 + active.col]);
  const once = (row: number, col: number) => {
    const k = row * 65536 + col;
    if (seen.has(k)) return true;
    seen.add(k);
    return false;
  };
  const precedents = outlinePath(t.precedents, p, size, 1, once);
  const direct = outlinePath(t.direct, p, size, 1.5, once);
  const indirect = outlinePath(t.indirect, p, size, 1, once);
  return { precedents, direct, indirect };
}

type Line = { from: Point; to: Point };

// Arrows into the active cell: from each precedent range reaching into view (its centre clamped into
// the view), then from precedent cells outside every range; then out to the visible direct dependents.
export function traceArrows(
  t: LensTrace,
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

type Props = {
  paintKey: string;
  sheetId: string;
  geometry: GridGeometry;
  scroll: Scroll;
  frozenRows: number;
  frozenCols: number;
  size: ViewSize;
};

// Drawn from the trace of the cell the answer belongs to, so that a move of the active cell draws the
// overlay once, when the new answer comes.
function DependencyOverlay({ paintKey, sheetId, geometry, scroll, frozenRows, frozenCols, size }: Props) {
  const p = useMemo<Placement>(() => ({ geometry, scroll, frozenRows, frozenCols }), [geometry, scroll, frozenRows, frozenCols]);
  const cells = visibleCells(p, size);
  const badges = useBadges(paintKey, sheetId, cells);
  const t = useLensTrace();
  const row = t?.at[0] ?? -1;
  const col = t?.at[1] ?? -1;

  // The marks leave out only the traced cell, so while it is not among the cells it traces they stay as
  // drawn when it moves (the lists keep their objects while their cells stay the same).
  const activeTraced = t !== null && (holds(t.precedents, row, col) || holds(t.direct, row, col) || holds(t.indirect, row, col));
  const marks = useMemo(
    () => (t ? markPaths(t, p, size, { row, col }) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t?.precedents, t?.direct, t?.indirect, p, size.width, size.height, activeTraced ? `${row},${col}` : ""],
  );

  const drawn = useMemo(() => {
    if (!t || !marks) return null;
    const boxes = t.precedentRanges.map((r, i) => {
      const box = rangeBox(p, { start: { row: r.start[0], col: r.start[1] }, end: { row: r.end[0], col: r.end[1] } });
      return rangeBoxShown(box, size) ? <RangeBox key={`${sheetId}|${row},${col}|${r.ref}|${i}`} box={box} label={r.ref} size={size} /> : null;
    });
    const arrows = traceArrows(t, p, size, { row, col });
    return { boxes, arrows };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, marks, p, size.width, size.height]);

  const badgeLayer = badges && badges.length > 0 ? <Badges badges={badges} p={p} size={size} /> : null;
  if (!drawn && !badgeLayer) return null;
  const traced = t !== null && t.precedents.length + t.precedentRanges.length + t.direct.length + t.indirect.length > 0;
  if (!badgeLayer && !traced) return null;
  const upstream = drawn?.arrows.upstream ?? [];
  const downstream = drawn?.arrows.downstream ?? [];
  return (
    <div
      data-testid="dependency-overlay"
      data-cell={t ? toA1Ref(t.at[0], t.at[1]) : ""}
      data-badges={badges?.length ?? 0}
      data-precedents={marks?.precedents.count ?? 0}
      data-direct={marks?.direct.count ?? 0}
      data-indirect={marks?.indirect.count ?? 0}
      style={{ display: "contents" }}
    >
      <style>{pulseStyle}</style>
      {badgeLayer}
      {marks && marks.precedents.count + marks.direct.count + marks.indirect.count > 0 && (
        <svg {...svgLayer(size, 4)} data-testid="trace-marks">
          <path data-testid="trace-precedent" d={marks.precedents.d} fill={trace(0.1)} stroke={trace(0.42)} strokeWidth={1} />
          <path data-testid="trace-direct" d={marks.direct.d} fill="none" stroke={trace(1)} strokeWidth={1.5} strokeDasharray="4.5 3" />
          <path data-testid="trace-indirect" d={marks.indirect.d} fill="none" stroke={trace(0.42)} strokeWidth={1} strokeDasharray="3 2" />
        </svg>
      )}
      {drawn?.boxes}
      {upstream.length + downstream.length > 0 && (
        <svg {...svgLayer(size, 5)} data-testid="trace-arrows">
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
    </div>
  );
}

export default memo(DependencyOverlay);
