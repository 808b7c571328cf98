// The floating "Find & Replace" panel over the top right of the grid. The search, its matches and the
// replacing are the core's; the panel sends each change of its boxes and options and shows the core's
// count. The boxes keep what the user typed, so an answer to an older keystroke (its find text no
// longer the box's) is not shown.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useMirror } from "../../app/mirror";
import { callClosingEdit } from "../grid/editSession";
import { send } from "../grid/inOrder";

type Option = "findCaseSensitive" | "findUseRegex" | "findInFormulas" | "findAcrossSheets";

const options: { key: Option; action: string; label: ReactNode; tip: string }[] = [
  { key: "findCaseSensitive", action: "setFindCaseSensitive", label: "Aa", tip: "Case Sensitive" },
  { key: "findUseRegex", action: "setFindUseRegex", label: ".*", tip: "Use Regex" },
  { key: "findInFormulas", action: "setFindInFormulas", label: <i>fx</i>, tip: "Search in Formulas" },
  { key: "findAcrossSheets", action: "setFindAcrossSheets", label: "⧉", tip: "Search Across Sheets" },
];

// Actions that may move the active cell or switch sheets end an open edit first.
const step = (name: string) => callClosingEdit(name).catch(() => {});

const boxClass =
  "h-[26px] min-w-0 flex-1 rounded border border-vg-border bg-vg-bg px-2 text-[12px] text-vg-text outline-none focus:border-vg-accent";
const buttonClass =
  "h-[26px] min-w-[28px] rounded border border-vg-border bg-vg-bg-tertiary px-2 text-[12px] text-vg-text hover:border-vg-accent";

export function resultLine(findText: string, count: number, findIndex: number): string {
  if (count > 0) return `${findIndex + 1} of ${count} matches`;
  return findText === "" ? "" : "No matches";
}

export default function FindReplacePanel({ onClose }: { onClose: () => void }) {
  const find = useMirror((s) => s.find);
  const [findText, setFindText] = useState(() => find?.findText ?? "");
  const [replaceText, setReplaceText] = useState(() => find?.replaceText ?? "");
  const findBox = useRef<HTMLInputElement>(null);

  useEffect(() => {
    findBox.current?.focus();
    findBox.current?.select();
  }, []);

  const current = find !== null && find.findText === findText;
  const line = current ? resultLine(findText, find.count, find.findIndex) : "";

  const onFindKey = (event: KeyboardEvent<HTMLInputElement>) => {
    // Enter and Shift+Enter both go to the next match.
    if (event.key === "Enter") {
      event.preventDefault();
      step("findNext");
    }
  };
  const onReplaceKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      step("replaceCurrent");
    }
  };

  return (
    <div
      role="dialog"
      aria-label="Find & Replace"
      data-testid="find-replace-panel"
      className="absolute z-[900] flex flex-col gap-[8px] rounded-[6px] border border-vg-border bg-vg-surface p-[12px] text-vg-text shadow-lg"
      style={{ top: 90, right: 16, width: 320 }}
    >
      <div className="flex items-center justify-between">
        <span className="text-[13px] font-semibold">Find &amp; Replace</span>
        <button
          type="button"
          title="Close Find & Replace"
          aria-label="Close Find & Replace"
          className="rounded px-1 text-[13px] text-vg-text-muted hover:text-vg-text"
          onClick={onClose}
        >
          ✕
        </button>
      </div>
      <div className="flex gap-[4px]">
        <input
          ref={findBox}
          aria-label="Find"
          placeholder="Find..."
          className={boxClass}
          value={findText}
          onChange={(event) => {
            setFindText(event.target.value);
            callClosingEdit("setFindText", { text: event.target.value }).catch(() => {});
          }}
          onKeyDown={onFindKey}
        />
        <button type="button" title="Find Previous" aria-label="Find Previous" className={buttonClass} onClick={() => step("findPrev")}>
          ◀
        </button>
        <button type="button" title="Find Next" aria-label="Find Next" className={buttonClass} onClick={() => step("findNext")}>
          ▶
        </button>
      </div>
      <div className="flex gap-[4px]">
        <input
          aria-label="Replace with"
          placeholder="Replace with..."
          className={boxClass}
          value={replaceText}
          onChange={(event) => {
            setReplaceText(event.target.value);
            send("setReplaceText", { text: event.target.value });
          }}
          onKeyDown={onReplaceKey}
        />
        <button type="button" title="Replace" aria-label="Replace" className={buttonClass} onClick={() => step("replaceCurrent")}>
          1
        </button>
        <button type="button" title="Replace All" aria-label="Replace All" className={buttonClass} onClick={() => step("replaceAll")}>
          All
        </button>
      </div>
      <div className="flex gap-[4px]">
        {options.map((option) => {
          const on = find?.[option.key] === true;
          return (
            <button
              key={option.key}
              type="button"
              title={option.tip}
              aria-label={option.tip}
              aria-pressed={on}
              className={`h-[24px] min-w-[30px] rounded border px-2 text-[12px] ${
                on
                  ? "border-vg-accent bg-vg-accent font-semibold text-vg-accent-foreground"
                  : "border-vg-border bg-vg-bg-tertiary text-vg-text-secondary"
              }`}
              onClick={() => callClosingEdit(option.action, { value: !on }).catch(() => {})}
            >
              {option.label}
            </button>
          );
        })}
      </div>
      <div data-testid="find-result" aria-live="polite" className="min-h-[14px] text-[11px] text-vg-text-muted">
        {line}
      </div>
    </div>
  );
}
