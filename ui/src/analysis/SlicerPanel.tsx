// One slicer panel over the grid: a title bar in the slicer's accent colour that drags the panel, a search
// box, "Select All" and "Clear", the list of values with their check marks, and a footer with the count
// of selected values and the source column. The list is virtual: only the rows in view are drawn, from
// windows of values the core answers (a column may hold a million distinct values). Every change goes
// through the core's slicer actions; a drag or resize shows at once and is sent once per frame.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { act } from "../app/actions";
import {
  draggedPlace,
  slicerFetchSize,
  slicerRowHeight,
  visibleRows,
  windowMisses,
  windowStart,
  type SlicerPanelView,
  type SlicerValuesWindow,
} from "./slicerView";

type Place = { x: number; y: number; width: number; height: number };

// Heights of the panel's parts around the list.
const titleHeight = 30;
const searchHeight = 34;
const buttonsHeight = 30;
const footerHeight = 24;
const gripSize = 14;

function call(name: string, params: Record<string, unknown>): Promise<unknown> {
  return act(name, params).catch(() => undefined);
}

export default function SlicerPanel({ panel }: { panel: SlicerPanelView }) {
  const [place, setPlace] = useState<Place | null>(null);
  const shown: Place = place ?? panel;
  const [search, setSearch] = useState("");
  const [values, setValues] = useState<SlicerValuesWindow | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const listHeight = Math.max(0, shown.height - titleHeight - searchHeight - buttonsHeight - footerHeight - 2);
  const total = values?.total ?? (search === "" ? panel.valueCount : 0);
  const rows = visibleRows(scrollTop, listHeight, total);

  // Replies that arrive after a newer request are dropped.
  const ticket = useRef(0);
  const load = useCallback(
    (offset: number) => {
      const mine = ++ticket.current;
      call("slicerValues", { id: panel.id, search, offset, limit: slicerFetchSize }).then((reply) => {
        if (mine !== ticket.current || !reply) return;
        const r = reply as { total: number; values: SlicerValuesWindow["values"] };
        setValues({ offset, total: r.total, values: r.values });
      });
    },
    [panel.id, search],
  );
  // A new record (selection, values, place) or a new search: the rows in view are asked for again.
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  useEffect(() => load(windowStart(rowsRef.current)), [panel, load]);
  // Scrolling asks only when the window held lacks rows to draw.
  useEffect(() => {
    if (values && windowMisses(values, rows)) load(windowStart(rows));
  }, [rows.first, rows.last]); // eslint-disable-line react-hooks/exhaustive-deps

  useLayoutEffect(() => {
    if (list.current) list.current.scrollTop = 0;
    setScrollTop(0);
  }, [search]);

  // Dragging the title bar or the grip: the place shows at once and goes to the core once per frame.
  const drag = useRef<{ kind: "move" | "resize"; start: Place; x: number; y: number } | null>(null);
  const pending = useRef<Place | null>(null);
  const frame = useRef(0);
  const flush = useCallback(() => {
    frame.current = 0;
    const next = pending.current;
    pending.current = null;
    return next ? call("updateSlicerPosition", { id: panel.id, ...next }) : Promise.resolve();
  }, [panel.id]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const startDrag = (kind: "move" | "resize") => (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    if (kind === "move" && (e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { kind, start: { x: shown.x, y: shown.y, width: shown.width, height: shown.height }, x: e.clientX, y: e.clientY };
  };
  const moveDrag = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const next = draggedPlace(d.kind, d.start, e.clientX - d.x, e.clientY - d.y);
    setPlace(next);
    pending.current = next;
    if (!frame.current) frame.current = requestAnimationFrame(() => void flush());
  };
  const endDrag = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture(e.pointerId);
    cancelAnimationFrame(frame.current);
    flush().then(() => setPlace(null));
  };

  const accent = panel.accentColor;
  const drawn = [];
  for (let i = rows.first; i < rows.last; i++) {
    const value = values && i >= values.offset ? values.values[i - values.offset] : undefined;
    const top = i * slicerRowHeight;
    if (!value) {
      drawn.push(<div key={i} className="absolute left-0 right-0" style={{ top, height: slicerRowHeight }} />);
      continue;
    }
    drawn.push(
      <button
        key={i}
        type="button"
        aria-pressed={value.selected}
        data-testid="slicer-value"
        className="absolute left-1 right-1 flex items-center gap-2 rounded px-2 text-left text-[12px] text-vg-text hover:bg-vg-hover"
        style={{ top, height: slicerRowHeight - 2, background: value.selected ? "var(--vg-selection)" : undefined }}
        onClick={() => void call("clickSlicerValue", { id: panel.id, value: value.text })}
      >
        <span
          aria-hidden="true"
          className="flex h-[14px] w-[14px] shrink-0 items-center justify-center rounded-sm border text-[10px] leading-none text-white"
          style={{ borderColor: accent, background: value.selected ? accent : "transparent" }}
        >
          {value.selected ? "✓" : ""}
        </span>
        <span className="truncate">{value.text === "" ? "(Blank)" : value.text}</span>
      </button>,
    );
  }

  return (
    <div
      role="group"
      aria-label={`Slicer ${panel.label}`}
      data-testid="slicer-panel"
      className="pointer-events-auto absolute flex flex-col overflow-hidden rounded-md border border-vg-border bg-vg-bg-secondary shadow-lg"
      style={{ left: shown.x, top: shown.y, width: shown.width, height: shown.height }}
    >
      <div
        data-testid="slicer-title"
        className="flex shrink-0 cursor-move select-none items-center gap-1 px-2 text-[12px] font-semibold text-white"
        style={{ height: titleHeight, background: accent, touchAction: "none" }}
        onPointerDown={startDrag("move")}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        <span className="min-w-0 flex-1 truncate" title={panel.label}>
          {panel.label}
        </span>
        <button
          type="button"
          title="Refresh values"
          aria-label="Refresh values"
          className="rounded px-1 hover:bg-black/20"
          onClick={() => void call("refreshSlicerValues", { id: panel.id })}
        >
          ↻
        </button>
        <button
          type="button"
          title="Remove slicer"
          aria-label="Remove slicer"
          className="rounded px-1 hover:bg-black/20"
          onClick={() => void call("removeSlicer", { id: panel.id })}
        >
          ×
        </button>
      </div>
      <div className="shrink-0 px-2 pt-1" style={{ height: searchHeight }}>
        <input
          type="search"
          aria-label="Search values"
          placeholder="Search values..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="h-[26px] w-full rounded border border-vg-border bg-vg-bg px-2 text-[12px] text-vg-text outline-none"
        />
      </div>
      <div className="flex shrink-0 items-center gap-2 px-2" style={{ height: buttonsHeight }}>
        <button
          type="button"
          className="rounded border border-vg-border px-2 py-0.5 text-[11px] text-vg-text hover:bg-vg-hover"
          onClick={() => void call("updateSlicerSelection", { id: panel.id, selectedValues: [] })}
        >
          Select All
        </button>
        <button
          type="button"
          className="rounded border border-vg-border px-2 py-0.5 text-[11px] text-vg-text hover:bg-vg-hover"
          onClick={() => void call("updateSlicerSelection", { id: panel.id, selectedValues: ["__vg_none__"] })}
        >
          Clear
        </button>
      </div>
      <div
        ref={list}
        data-testid="slicer-values"
        className="relative min-h-0 flex-1 overflow-y-auto"
        style={{ height: listHeight }}
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      >
        {total === 0 && values !== null ? (
          <div className="px-3 py-2 text-[12px] text-vg-text-secondary">No matching values</div>
        ) : (
          <div className="relative" style={{ height: total * slicerRowHeight }}>
            {drawn}
          </div>
        )}
      </div>
      <div
        data-testid="slicer-footer"
        className="flex shrink-0 items-center justify-between border-t border-vg-border px-2 text-[11px] text-vg-text-secondary"
        style={{ height: footerHeight }}
      >
        <span data-testid="slicer-count">{panel.footer}</span>
        <span>{panel.column}</span>
      </div>
      <div
        aria-label="Resize slicer"
        data-testid="slicer-resize"
        className="absolute bottom-0 right-0 cursor-se-resize"
        style={{
          width: gripSize,
          height: gripSize,
          touchAction: "none",
          background: `linear-gradient(135deg, transparent 50%, ${accent} 50%)`,
        }}
        onPointerDown={startDrag("resize")}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
    </div>
  );
}
