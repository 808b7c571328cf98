// What the Cell Lens traces from the active cell while it is on: the precedents of a formula cell and
// the cells that depend on it, directly and further on (as the core's audit answers them). The grid and
// the formula bar share one answer: the core is asked once per active cell and workbook change.
import { useEffect } from "react";
import { create } from "zustand";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";

export type LensTraces = { precedents: string[]; direct: string[]; indirect: string[] };

// The latest answer; it stays shown until the next one comes.
const useTraces = create<{ traces: LensTraces | null }>()(() => ({ traces: null }));
let asked = "";

function sameList(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function sameTraces(a: LensTraces | null, b: LensTraces): boolean {
  return a !== null && sameList(a.precedents, b.precedents) && sameList(a.direct, b.direct) && sameList(a.indirect, b.indirect);
}

function ask(key: string, row: number, col: number): void {
  if (key === asked) return;
  asked = key;
  Promise.all([act("tracePrecedents", { row, col }), act("traceDependentsDeep", { row, col })])
    .then(([pre, deep]) => {
      if (asked !== key) return;
      const d = deep as { direct: string[]; indirect: string[] };
      const traces = { precedents: pre as string[], direct: d.direct, indirect: d.indirect };
      // An unchanged answer keeps its object, so nothing drawn from it changes.
      if (!sameTraces(useTraces.getState().traces, traces)) useTraces.setState({ traces });
    })
    .catch(() => {});
}

export function useLensTraces(): LensTraces | null {
  const lens = useMirror((s) => s.app?.showCellLens ?? false);
  const row = useMirror((s) => s.workbook?.selection.active.row ?? 0);
  const col = useMirror((s) => s.workbook?.selection.active.col ?? 0);
  const paintKey = useMirror((s) => s.workbook?.paintKey);
  const traces = useTraces((s) => s.traces);
  useEffect(() => {
    if (!lens) {
      asked = "";
      useTraces.setState({ traces: null });
      return;
    }
    // Nothing is asked before the workbook is known.
    if (paintKey !== undefined) ask(`${paintKey}|${row},${col}`, row, col);
  }, [lens, row, col, paintKey]);
  return lens ? traces : null;
}

// The cells drawn normally while the lens is on ("row,col" keys), or null when nothing is dimmed: only
// when the trace set holds more than the active cell.
export function lensKeepSet(traces: LensTraces | null, row: number, col: number): Set<string> | null {
  if (!traces) return null;
  const keep = new Set([`${row},${col}`, ...traces.precedents, ...traces.direct, ...traces.indirect]);
  return keep.size > 1 ? keep : null;
}
