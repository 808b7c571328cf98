// "Row / Column Grouping": creates, collapses, expands and removes outline groups of the active sheet.
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { send } from "../grid/inOrder";
import { columnToLetters } from "../grid/gridText";
import DialogShell from "./DialogShell";

type Group = { start: number; end: number; collapsed: boolean };
type Groups = { rowGroups: Group[]; colGroups: Group[] };

// Both boxes as 1-based numbers, or null when either is not a number.
export function groupSpan(from: string, to: string): { start: number; end: number } | null {
  if (from.trim() === "" || to.trim() === "") return null;
  const a = Number(from);
  const b = Number(to);
  if (!Number.isInteger(a) || !Number.isInteger(b)) return null;
  return { start: a - 1, end: b - 1 };
}

export default function GroupingDialog({ onClose }: { onClose: () => void }) {
  const paintKey = useMirror((s) => s.workbook?.paintKey);
  const [kind, setKind] = useState<"rows" | "cols">("rows");
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [groups, setGroups] = useState<Groups>({ rowGroups: [], colGroups: [] });
  const rows = kind === "rows";

  useEffect(() => {
    let live = true;
    act("outlineGroups")
      .then((g) => live && setGroups(g as Groups))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [paintKey]);

  const group = () => {
    const span = groupSpan(from, to);
    if (!span || span.start < 0 || span.end < span.start) return;
    send(rows ? "groupRows" : "groupCols", span);
    setFrom("");
    setTo("");
  };
  const ungroup = () => {
    const span = groupSpan(from, to);
    if (span) send(rows ? "ungroupRows" : "ungroupCols", span);
  };

  const list = rows ? groups.rowGroups : groups.colGroups;
  const label = (g: Group) =>
    rows ? `Rows ${g.start + 1}–${g.end + 1}` : `Cols ${columnToLetters(g.start)}–${columnToLetters(g.end)}`;
  const box = (aria: string, value: string, set: (v: string) => void, placeholder: string) => (
    <input
      type="number"
      aria-label={aria}
      placeholder={placeholder}
      value={value}
      onChange={(e) => set(e.target.value)}
      className="w-[90px] rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent"
    />
  );

  return (
    <DialogShell
      label="Row / Column Grouping"
      onClose={onClose}
      className="flex max-h-[70vh] min-w-[400px] max-w-[520px] flex-col rounded-[10px] border border-vg-border bg-vg-surface p-[20px] text-vg-text"
    >
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[15px] font-semibold">Row / Column Grouping</h2>
        <button type="button" aria-label="Close" className="rounded px-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="mb-3 flex overflow-hidden rounded border border-vg-border text-[13px]">
        {(["rows", "cols"] as const).map((k) => (
          <button
            key={k}
            type="button"
            aria-pressed={kind === k}
            className={`flex-1 py-1 ${kind === k ? "bg-vg-accent text-vg-accent-foreground" : ""}`}
            onClick={() => setKind(k)}
          >
            {k === "rows" ? "Rows" : "Columns"}
          </button>
        ))}
      </div>
      <div className="flex items-end gap-2 text-[12px]">
        <label className="flex flex-col gap-1">
          {rows ? "From row" : "From col"}
          {box(rows ? "From row" : "From col", from, setFrom, "1")}
        </label>
        <label className="flex flex-col gap-1">
          {rows ? "To row" : "To col"}
          {box(rows ? "To row" : "To col", to, setTo, "10")}
        </label>
        <button type="button" className="rounded bg-vg-accent px-3 py-1 text-[13px] text-vg-accent-foreground" onClick={group}>
          Group
        </button>
        <button type="button" className="rounded border border-vg-border px-3 py-1 text-[13px]" onClick={ungroup}>
          Ungroup
        </button>
      </div>
      {list.length > 0 && (
        <div className="mt-4 min-h-0 overflow-auto">
          <div className="mb-1 text-[12px] text-vg-text-muted">{rows ? "Active row groups:" : "Active column groups:"}</div>
          {list.map((g) => (
            <div key={`${g.start}-${g.end}`} className="flex items-center justify-between py-1 text-[13px]" data-testid="outline-group">
              <span>{label(g)}</span>
              <span className="flex gap-2">
                <button
                  type="button"
                  className={`rounded border border-vg-border px-2 text-[12px] ${g.collapsed ? "text-vg-accent" : ""}`}
                  onClick={() => send(rows ? "toggleRowGroup" : "toggleColGroup", { start: g.start })}
                >
                  {g.collapsed ? "▶ Expand" : "▼ Collapse"}
                </button>
                <button
                  type="button"
                  aria-label={`Remove ${label(g)}`}
                  className="px-1 text-[#f85149]"
                  onClick={() => send(rows ? "ungroupRows" : "ungroupCols", { start: g.start, end: g.end })}
                >
                  ✕
                </button>
              </span>
            </div>
          ))}
        </div>
      )}
    </DialogShell>
  );
}
