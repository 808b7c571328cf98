// "Insert Function": the dialog's own function table by category, or searched by name and description.
// Picking a function closes the dialog and then hands "=NAME(" to the caller.
import { useEffect, useRef, useState } from "react";
import { Search, X } from "../icons";
import DialogShell from "./DialogShell";
import { functionCategories, functionCount, searchFunctions } from "./functionTable";

export default function InsertFunctionDialog({ onPick, onClose }: { onPick: (text: string) => void; onClose: () => void }) {
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState(functionCategories[0].name);
  const searching = search !== "";
  // The pick is handed over once the dialog is gone and focus is back where it was, so the editor it
  // opens keeps the focus.
  const picked = useRef<string | null>(null);
  useEffect(
    () => () => {
      const text = picked.current;
      if (text !== null) setTimeout(() => onPick(text), 0);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  const list = searching ? searchFunctions(search) : (functionCategories.find((c) => c.name === category)?.functions ?? []);

  return (
    <DialogShell
      label="Insert Function"
      onClose={onClose}
      layer="z-[1000] bg-black/50"
      className="flex max-h-[70vh] w-[560px] flex-col rounded-lg border border-vg-border text-vg-text shadow-2xl"
      style={{ background: "var(--vg-bg-1)" }}
    >
      <div className="flex items-center justify-between border-b border-vg-border px-4 py-2">
        <h2 className="text-[14px] font-semibold">Insert Function</h2>
        <button type="button" aria-label="Close" className="rounded p-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="flex items-center gap-2 border-b border-vg-border px-4 py-2" style={{ background: "var(--vg-bg-2)" }}>
        <Search size={14} />
        <input
          autoFocus
          aria-label="Search functions"
          className="flex-1 bg-transparent text-[13px] outline-none"
          placeholder="Search functions..."
          value={search}
          maxLength={100}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {!searching && (
        <div className="flex flex-wrap gap-1 border-b border-vg-border px-4 py-2" data-testid="function-categories">
          {functionCategories.map((c) => (
            <button
              key={c.name}
              type="button"
              aria-pressed={c.name === category}
              className={`rounded px-2 py-0.5 text-[12px] ${c.name === category ? "bg-vg-accent text-vg-accent-foreground" : "hover:bg-vg-bg-tertiary"}`}
              onClick={() => setCategory(c.name)}
            >
              {c.name} ({c.functions.length})
            </button>
          ))}
        </div>
      )}
      <ul className="min-h-0 flex-1 overflow-auto px-2 py-1" data-testid="function-list">
        {list.map((f) => (
          <li key={f.name}>
            <button
              type="button"
              className="w-full rounded px-2 py-1 text-left hover:bg-vg-bg-tertiary"
              onClick={() => {
                picked.current = `=${f.name}(`;
                onClose();
              }}
            >
              <span className="font-mono font-bold text-vg-accent">{f.name}</span>
              <span className="ml-1 font-mono text-[12px]" style={{ color: "var(--vg-text-dim)" }}>
                ({f.hint})
              </span>
              <div className="text-[12px] text-vg-text-muted">{f.desc}</div>
            </button>
          </li>
        ))}
      </ul>
      <div className="border-t border-vg-border px-4 py-2 text-[11px]" style={{ color: "var(--vg-text-dim)" }} data-testid="function-footer">
        {searching ? `${list.length} matches` : `${functionCount} functions in ${functionCategories.length} categories`}
      </div>
    </DialogShell>
  );
}
