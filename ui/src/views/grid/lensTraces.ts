// What the Cell Lens traces from the active cell while it is on: the precedents of a formula cell and
// the cells that depend on it, directly and further on (as the core's audit answers them).
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";

export type LensTraces = { precedents: string[]; direct: string[]; indirect: string[] };

export function useLensTraces(): LensTraces | null {
  const lens = useMirror((s) => s.app?.showCellLens ?? false);
  const row = useMirror((s) => s.workbook?.selection.active.row ?? 0);
  const col = useMirror((s) => s.workbook?.selection.active.col ?? 0);
  const paintKey = useMirror((s) => s.workbook?.paintKey);
  const [traces, setTraces] = useState<LensTraces | null>(null);
  useEffect(() => {
    if (!lens) {
      setTraces(null);
      return;
    }
    let live = true;
    Promise.all([act("tracePrecedents", { row, col }), act("traceDependentsDeep", { row, col })])
      .then(([pre, deep]) => {
        const d = deep as { direct: string[]; indirect: string[] };
        if (live) setTraces({ precedents: pre as string[], direct: d.direct, indirect: d.indirect });
      })
      .catch(() => {});
    return () => {
      live = false;
    };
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
