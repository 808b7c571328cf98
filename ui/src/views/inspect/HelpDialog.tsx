// The keyboard shortcut card and a note on formulas.
import { Fragment } from "react";
import DialogShell from "./DialogShell";

export const helpSections: [string, [string, string][]][] = [
  [
    "Navigation",
    [
      ["Arrow keys", "Move active cell"],
      ["Tab / Shift+Tab", "Move right/left"],
      ["Enter", "Start editing / move down"],
      ["Home", "Go to column A"],
      ["Ctrl+Home", "Go to A1"],
      ["End", "Go to last used column"],
      ["Ctrl+End", "Go to last used cell"],
      ["PgUp / PgDn", "Scroll page up/down"],
    ],
  ],
  [
    "Editing",
    [
      ["F2 / Enter", "Edit active cell"],
      ["Type any key", "Start editing with that character"],
      ["Delete / Backspace", "Clear selected cells"],
      ["Escape", "Cancel editing"],
      ["Ctrl+Z", "Undo"],
      ["Ctrl+Y", "Redo"],
    ],
  ],
  [
    "Selection",
    [
      ["Shift+Arrow", "Extend selection"],
      ["Ctrl+A", "Select all"],
      ["Ctrl+Click", "Multi-select"],
      ["Shift+Click", "Extend to cell"],
    ],
  ],
  ["Clipboard", [["Ctrl+C", "Copy"], ["Ctrl+X", "Cut"], ["Ctrl+V", "Paste"]]],
  ["Files", [["Ctrl+N", "New file"], ["Ctrl+O", "Open file"], ["Ctrl+S", "Save"], ["Ctrl+Shift+S", "Save As"]]],
  ["Formatting", [["Ctrl+B", "Bold"], ["Ctrl+I", "Italic"], ["Ctrl+U", "Underline"]]],
  ["Other", [["Ctrl+F", "Find & Replace"], ["Ctrl+,", "Settings"], ["F1", "Help"]]],
];

const supported =
  " SUM, AVERAGE, COUNT, COUNTA, MIN, MAX, ABS, ROUND, FLOOR, CEILING, MOD, POWER, SQRT, IF, AND, OR, NOT, IFERROR, CONCATENATE, CONCAT, LEFT, RIGHT, MID, LEN, TRIM, UPPER, LOWER, TEXT, VLOOKUP, INDEX, MATCH, NOW, TODAY, DATE, YEAR, MONTH, DAY";

function SectionTitle({ children }: { children: string }) {
  return <h3 className="mb-1 text-[12px] font-semibold text-vg-accent">{children}</h3>;
}

export default function HelpDialog({ onClose }: { onClose: () => void }) {
  return (
    <DialogShell
      label="Vellumgrid Help"
      onClose={onClose}
      layer="z-[1000] bg-black/50"
      className="max-h-[80vh] w-[480px] overflow-y-auto rounded-[8px] border border-vg-border bg-vg-surface p-[20px] text-vg-text"
    >
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[16px] font-semibold">Vellumgrid Help</h2>
        <button type="button" title="Close Help" aria-label="Close Help" className="rounded px-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
          ✕
        </button>
      </div>
      {helpSections.map(([title, list]) => (
        <section key={title} className="mb-[14px]">
          <SectionTitle>{title}</SectionTitle>
          {list.map(([keys, description]) => (
            <Fragment key={keys}>
              <div className="flex items-center justify-between py-[2px] text-[12px]">
                <span className="text-vg-text-secondary">{description}</span>
                <kbd className="rounded-[3px] border border-vg-border bg-vg-bg-tertiary px-1.5 text-[11px] text-vg-text-muted">{keys}</kbd>
              </div>
            </Fragment>
          ))}
        </section>
      ))}
      <section className="mb-[14px]">
        <SectionTitle>Formulas</SectionTitle>
        <p className="text-[12px] text-vg-text-secondary">
          Start a cell with <code className="rounded bg-vg-bg-tertiary px-1">=</code> to enter a formula.
        </p>
        <p className="mt-1 text-[12px] text-vg-text-secondary">
          <strong>Supported functions:</strong>
          {supported}
        </p>
      </section>
      <p className="text-center text-[11px] text-vg-text-muted">Press F1 or Escape to close</p>
    </DialogShell>
  );
}
