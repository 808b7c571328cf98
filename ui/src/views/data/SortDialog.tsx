// "Sort (Multi-Level)": up to three levels of a column and a direction over the active sheet's rows. The
// levels are the dialog's own; the column choices come from the core. When a choice is labelled from the
// first row, that row is the table's header and stays in place.
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import { useDialogFocusTrap } from "../dialogs/useDialogFocusTrap";
import { send } from "../grid/inOrder";

type Choice = { col: number; label: string; fromHeader: boolean };
type Level = { col: number; ascending: boolean };

const maxLevels = 3;
const selectClass = "h-[28px] rounded border border-vg-border bg-vg-bg px-1 text-[12px] text-vg-text";
const buttonClass = "rounded border border-vg-border px-3 py-1 text-[12px] text-vg-text hover:bg-vg-bg-tertiary";

// The level "+ Add Level" appends: the first offered column no level uses yet, else the first column.
export function nextLevel(choices: Choice[], levels: Level[]): Level {
  const free = choices.find((c) => !levels.some((l) => l.col === c.col));
  return { col: (free ?? choices[0] ?? { col: 0 }).col, ascending: true };
}

export default function SortDialog({ onClose }: { onClose: () => void }) {
  const { ref, dialogProps } = useDialogFocusTrap(true);
  const [choices, setChoices] = useState<Choice[]>([]);
  const [levels, setLevels] = useState<Level[]>([{ col: 0, ascending: true }]);

  useEffect(() => {
    act("sortDialogColumns")
      .then((answer) => {
        const list = answer as Choice[];
        setChoices(list);
        if (list.length > 0) setLevels([{ col: list[0].col, ascending: true }]);
      })
      .catch(() => {});
  }, []);

  const change = (i: number, level: Partial<Level>) =>
    setLevels((all) => all.map((l, j) => (j === i ? { ...l, ...level } : l)));

  const sort = async () => {
    const header = choices.some((c) => c.fromHeader);
    await send("multiSort", { levels, header });
    await send("setDirty", { dirty: true });
    onClose();
  };

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50" onMouseDown={onClose}>
      <div
        ref={ref}
        {...dialogProps}
        aria-labelledby="vg-sort-title"
        className="min-w-[380px] rounded-[8px] border border-vg-border bg-vg-bg-secondary p-[20px] text-vg-text"
        style={{ boxShadow: "0 8px 24px rgba(0,0,0,0.4)" }}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <h2 id="vg-sort-title" className="mb-[14px] text-[14px] font-semibold">
          Sort (Multi-Level)
        </h2>
        {levels.map((level, i) => (
          <div key={i} className="mb-[8px] flex items-center gap-[8px]" data-testid="sort-level">
            <span className="w-[60px] text-[11px] text-vg-text-muted">{i === 0 ? "Sort by" : "Then by"}</span>
            <select
              aria-label={i === 0 ? "Sort by column" : "Then by column"}
              className={`${selectClass} flex-1`}
              value={level.col}
              onChange={(event) => change(i, { col: Number(event.target.value) })}
            >
              {choices.map((c) => (
                <option key={c.col} value={c.col}>
                  {c.label}
                </option>
              ))}
            </select>
            <select
              aria-label={i === 0 ? "Sort direction" : "Then by direction"}
              className={`${selectClass} w-[100px]`}
              value={level.ascending ? "asc" : "desc"}
              onChange={(event) => change(i, { ascending: event.target.value === "asc" })}
            >
              <option value="asc">A to Z</option>
              <option value="desc">Z to A</option>
            </select>
            {levels.length > 1 && (
              <button
                type="button"
                title="Remove level"
                aria-label="Remove level"
                className="rounded px-1 text-[12px] text-vg-text-muted hover:text-vg-text"
                onClick={() => setLevels((all) => all.filter((_, j) => j !== i))}
              >
                ✕
              </button>
            )}
          </div>
        ))}
        {levels.length < maxLevels && (
          <button
            type="button"
            className="mb-[12px] text-[12px] text-vg-accent"
            onClick={() => setLevels((all) => [...all, nextLevel(choices, all)])}
          >
            + Add Level
          </button>
        )}
        <div className="flex justify-end gap-[8px]">
          <button type="button" className={buttonClass} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="rounded bg-vg-accent px-3 py-1 text-[12px] font-semibold text-vg-accent-foreground"
            onClick={sort}
          >
            Sort
          </button>
        </div>
      </div>
    </div>
  );
}
