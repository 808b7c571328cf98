// "Undo / Redo History": the undo stack, newest first, with one-step undo and redo.
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { send } from "../grid/inOrder";
import DialogShell from "./DialogShell";
import { undoDescription } from "./cellText";

type Item = { description: string; index: number };

export default function UndoHistoryPanel({ onClose }: { onClose: () => void }) {
  const paintKey = useMirror((s) => s.workbook?.paintKey);
  const canUndo = useMirror((s) => s.workbook?.canUndo ?? false);
  const canRedo = useMirror((s) => s.workbook?.canRedo ?? false);
  const dark = useMirror((s) => s.app?.settings.theme !== "light");
  const [items, setItems] = useState<Item[]>([]);

  useEffect(() => {
    let live = true;
    act("getUndoHistory")
      .then((list) => live && setItems(list as Item[]))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [paintKey, canUndo, canRedo]);

  const button = (label: string, enabled: boolean, action: string) => (
    <button
      type="button"
      disabled={!enabled}
      className={`flex-1 rounded-[6px] border px-3 py-1.5 text-[13px] ${enabled ? "bg-vg-accent text-vg-accent-foreground" : "bg-transparent text-vg-text-muted"}`}
      style={{ borderColor: "var(--vg-border)" }}
      onClick={() => send(action)}
    >
      {label}
    </button>
  );

  return (
    <DialogShell
      label="Undo / Redo History"
      onClose={onClose}
      className="flex max-h-[60vh] min-w-[360px] max-w-[480px] flex-col rounded-[10px] border p-[20px]"
      style={{
        background: dark ? "var(--vg-surface)" : "#f8f8f8",
        borderColor: "var(--vg-border)",
        color: "var(--vg-text)",
        boxShadow: "0 8px 32px rgba(0,0,0,0.4)",
      }}
    >
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[15px] font-semibold">Undo / Redo History</h2>
        <button type="button" aria-label="Close" className="rounded px-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="mb-3 flex gap-2">
        {button("↩ Undo", canUndo, "undo")}
        {button("↪ Redo", canRedo, "redo")}
      </div>
      <ol className="min-h-0 flex-1 overflow-auto" data-testid="undo-list">
        {items.length === 0 && (
          <li className="py-2 text-[12px]" style={{ color: "var(--vg-text-muted)" }}>
            No history yet. Make some changes to see the undo stack.
          </li>
        )}
        {items.map((item, i) => (
          <li
            key={`${item.index}-${i}`}
            className="mb-1 flex gap-2 rounded-[6px] border px-2 py-1 text-[12px]"
            style={
              i === 0
                ? { background: "rgba(22,160,109,0.08)", borderColor: "rgba(22,160,109,0.35)", color: "var(--vg-text)" }
                : { borderColor: "transparent", color: "var(--vg-text-muted)" }
            }
          >
            <span className="w-5 text-right" style={i === 0 ? { color: "var(--vg-accent)" } : undefined}>
              {i === 0 ? "→" : i + 1}
            </span>
            <span>{undoDescription(item.description)}</span>
          </li>
        ))}
      </ol>
    </DialogShell>
  );
}
