// What the Cell Lens knows of the active cell while it is on: the core's lens record (facts, formula,
// the listed precedents and dependents) and the traces the grid draws from it (precedents on this sheet,
// precedent ranges, direct and indirect dependents). The lens panel, the grid's dimming, the overlay and
// the formula bar's badge share one answer: the core is asked once per change of the active cell, the
// selection, the workbook or its saved state.
import { useMemo } from "react";
import { create } from "zustand";
import { act } from "../../app/actions";
import { useMirror, type Mirror } from "../../app/mirror";

export type RC = [number, number];
export type TraceRange = { start: RC; end: RC; ref: string };
export type LensTrace = {
  // The active cell the trace belongs to.
  at: RC;
  precedents: RC[];
  // Every position the formula reads, repeats and other sheets included.
  precedentTotal: number;
  precedentRanges: TraceRange[];
  direct: RC[];
  indirect: RC[];
};

// A cell the lens lists; `sheetId` only for a precedent on another sheet.
export type CellButton = { ref: string; row: number; col: number; indirect?: boolean; sheetId?: string };

export type LensInfo = {
  address: string;
  type: string;
  value: string | null;
  format: string;
  validation: string;
  source: string;
  status: string;
  formula: string | null;
  result?: string;
  precedents: CellButton[];
  precedentCount: number;
  dependents: CellButton[];
  directCount: number;
  indirectCount: number;
  trace: LensTrace;
};

// The latest answer; it stays shown until the next one comes, and is null while the lens is off.
const useAnswer = create<{ info: LensInfo | null }>()(() => ({ info: null }));
let asked = "";

// Two answers' lists and records are compared member by member: equal ones keep the earlier object.
function equal(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!equal(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key in x) {
    if (!(key in y) || !equal(x[key], y[key])) return false;
    count++;
  }
  for (const _ in y) count--;
  return count === 0;
}

// The earlier value when the new one is the same, so that nothing drawn from it is drawn again.
function same<T>(before: T, now: T): T {
  return equal(before, now) ? before : now;
}

function ask(key: string): void {
  if (key === asked) return;
  asked = key;
  act("cellLensInfo")
    .then((answer) => {
      if (asked !== key || !answer) return;
      const info = answer as LensInfo;
      const earlier = useAnswer.getState().info;
      if (earlier) {
        info.precedents = same(earlier.precedents, info.precedents);
        info.dependents = same(earlier.dependents, info.dependents);
      }
      const before = earlier?.trace;
      if (before) {
        const t = info.trace;
        t.precedents = same(before.precedents, t.precedents);
        t.precedentRanges = same(before.precedentRanges, t.precedentRanges);
        t.direct = same(before.direct, t.direct);
        t.indirect = same(before.indirect, t.indirect);
        info.trace = same(before, t);
      }
      useAnswer.setState({ info });
    })
    .catch(() => {});
}

// What the lens's answer depends on while the lens is on ("" while it is off).
function lensKey(s: Mirror): string {
  const w = s.workbook;
  if (!w || !s.app?.showCellLens) return "";
  const { active, ranges } = w.selection;
  let key = `${w.paintKey}|${w.activeSheetId}|${active.row},${active.col}|${s.app.isDirty}|${s.app.filePath}`;
  for (const r of ranges) key += `|${r.start.row},${r.start.col}:${r.end.row},${r.end.col}`;
  return key;
}

// The core is asked as soon as the mirror changes what the answer depends on, outside the views: they
// draw once per change of the active cell, when its answer comes, not also when it is asked for.
function follow(s: Mirror, last: Mirror | null): void {
  if (last && s.workbook === last.workbook && s.app === last.app) return;
  const key = lensKey(s);
  if (key) {
    ask(key);
  } else if (asked !== "") {
    asked = "";
    useAnswer.setState({ info: null });
  }
}
follow(useMirror.getState(), null);
useMirror.subscribe(follow);

export function useLensInfo(): LensInfo | null {
  return useAnswer((s) => s.info);
}

export function useLensTrace(): LensTrace | null {
  return useAnswer((s) => s.info?.trace ?? null);
}

// The formula bar's counts: every position the formula reads, and the direct plus indirect dependents.
export function useLensCounts(): { up: number; down: number } | null {
  const up = useAnswer((s) => s.info?.trace.precedentTotal);
  const down = useAnswer((s) => (s.info ? s.info.directCount + s.info.indirectCount : undefined));
  return useMemo(() => (up !== undefined && down !== undefined ? { up, down } : null), [up, down]);
}

// What the grid keeps undimmed around the active cell while the lens dims (see lensKeepTest): `test`
// answers for one cell; `traced` is the same object while the trace's lists stay the same, so what was
// worked out from it for rows away from the active cell holds across moves.
export type LensKeep = { traced: Traced; row: number; col: number; test: (r: number, c: number) => boolean };

// Only the trace's lists are followed, so an answer that differs elsewhere (the facts, the cell it
// belongs to) does not draw the grid again, and the traced cells are gathered once per change of the
// lists, not per move.
export function useLensKeep(row: number, col: number): LensKeep | null {
  const precedents = useAnswer((s) => s.info?.trace.precedents);
  const precedentRanges = useAnswer((s) => s.info?.trace.precedentRanges);
  const direct = useAnswer((s) => s.info?.trace.direct);
  const indirect = useAnswer((s) => s.info?.trace.indirect);
  const traced = useMemo(
    () => (precedents && precedentRanges && direct && indirect ? tracedCells({ precedents, precedentRanges, direct, indirect }) : null),
    [precedents, precedentRanges, direct, indirect],
  );
  return useMemo(() => {
    const test = traced && keepTest(traced, row, col);
    return test ? { traced: traced!, row, col, test } : null;
  }, [traced, row, col]);
}

type Traced = { cells: Set<number>; ranges: TraceRange[] };
const at = (r: number, c: number) => r * 65536 + c;

function tracedCells(trace: Pick<LensTrace, "precedents" | "precedentRanges" | "direct" | "indirect">): Traced {
  const cells = new Set<number>();
  for (const list of [trace.precedents, trace.direct, trace.indirect]) {
    for (const [r, c] of list) cells.add(at(r, c));
  }
  return { cells, ranges: trace.precedentRanges };
}

function keepTest({ cells, ranges }: Traced, row: number, col: number): ((r: number, c: number) => boolean) | null {
  const active = at(row, col);
  if (ranges.length === 0 && (cells.size === 0 || (cells.size === 1 && cells.has(active)))) return null;
  return (r, c) => {
    const k = at(r, c);
    return k === active || cells.has(k) || ranges.some(({ start, end }) => r >= start[0] && r <= end[0] && c >= start[1] && c <= end[1]);
  };
}

// Which cells are drawn normally while the lens is on, or null when nothing is dimmed: only when the
// trace on this sheet holds more than the active cell. A cell is kept when it is the active cell, a
// precedent (or inside a precedent range), or a direct or indirect dependent.
export function lensKeepTest(
  trace: Pick<LensTrace, "precedents" | "precedentRanges" | "direct" | "indirect"> | null,
  row: number,
  col: number,
): ((r: number, c: number) => boolean) | null {
  return trace ? keepTest(tracedCells(trace), row, col) : null;
}
