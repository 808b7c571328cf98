// What the Cell Lens knows of the active cell while it is on: the core's lens record (facts, formula,
// the listed precedents and dependents) and the traces the grid draws from it (precedents on this sheet,
// precedent ranges, direct and indirect dependents). The lens panel, the grid's dimming, the overlay and
// the formula bar's badge share one answer: the core is asked once per change of the active cell, the
// selection, the workbook or its saved state.
import { useEffect, useMemo } from "react";
import { create } from "zustand";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";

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

// The latest answer; it stays shown until the next one comes.
const useAnswer = create<{ info: LensInfo | null }>()(() => ({ info: null }));
let asked = "";

// The earlier value when the new one is the same, so that nothing drawn from it is drawn again.
function same<T>(before: T, now: T): T {
  return JSON.stringify(before) === JSON.stringify(now) ? before : now;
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

// What the lens's answer depends on while the lens is on ("" while it is off), and the asking.
function useLensKey(): string {
  const key = useMirror((s) => {
    const w = s.workbook;
    if (!w || !s.app?.showCellLens) return "";
    return JSON.stringify([w.paintKey, w.activeSheetId, w.selection, s.app.isDirty, s.app.filePath]);
  });
  useEffect(() => {
    if (key) {
      ask(key);
    } else if (asked !== "") {
      asked = "";
      useAnswer.setState({ info: null });
    }
  }, [key]);
  return key;
}

export function useLensInfo(): LensInfo | null {
  const key = useLensKey();
  const info = useAnswer((s) => s.info);
  return key ? info : null;
}

export function useLensTrace(): LensTrace | null {
  return useLensInfo()?.trace ?? null;
}

// The formula bar's counts: every position the formula reads, and the direct plus indirect dependents.
export function useLensCounts(): { up: number; down: number } | null {
  const key = useLensKey();
  const up = useAnswer((s) => s.info?.trace.precedentTotal);
  const down = useAnswer((s) => (s.info ? s.info.directCount + s.info.indirectCount : undefined));
  return key && up !== undefined && down !== undefined ? { up, down } : null;
}

// The grid's dimming test for the active cell (see lensKeepTest). Only the trace's lists are followed,
// so an answer that differs elsewhere (the facts, the cell it belongs to) does not draw the grid again.
export function useLensKeep(row: number, col: number): ((r: number, c: number) => boolean) | null {
  const on = useLensKey() !== "";
  const precedents = useAnswer((s) => s.info?.trace.precedents);
  const precedentRanges = useAnswer((s) => s.info?.trace.precedentRanges);
  const direct = useAnswer((s) => s.info?.trace.direct);
  const indirect = useAnswer((s) => s.info?.trace.indirect);
  return useMemo(
    () =>
      on && precedents && precedentRanges && direct && indirect
        ? lensKeepTest({ precedents, precedentRanges, direct, indirect }, row, col)
        : null,
    [on, precedents, precedentRanges, direct, indirect, row, col],
  );
}

// Which cells are drawn normally while the lens is on, or null when nothing is dimmed: only when the
// trace on this sheet holds more than the active cell. A cell is kept when it is the active cell, a
// precedent (or inside a precedent range), or a direct or indirect dependent.
export function lensKeepTest(
  trace: Pick<LensTrace, "precedents" | "precedentRanges" | "direct" | "indirect"> | null,
  row: number,
  col: number,
): ((r: number, c: number) => boolean) | null {
  if (!trace) return null;
  const at = (r: number, c: number) => r * 65536 + c;
  const keep = new Set<number>([at(row, col)]);
  for (const list of [trace.precedents, trace.direct, trace.indirect]) {
    for (const [r, c] of list) keep.add(at(r, c));
  }
  const ranges = trace.precedentRanges;
  if (keep.size <= 1 && ranges.length === 0) return null;
  return (r, c) =>
    keep.has(at(r, c)) || ranges.some(({ start, end }) => r >= start[0] && r <= end[0] && c >= start[1] && c <= end[1]);
}
