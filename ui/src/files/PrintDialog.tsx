// "Print / Page Layout": paper, orientation, margins, what to print, header and footer, grid lines and
// headings, and scale for the active sheet, with the core's rough page estimate. "Print" hands the
// choices to the core, which stores them on the sheet, closes the dialog and answers the document that
// the print window prints. Nothing is kept before "Print": closing throws every change away.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { act } from "../app/actions";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";
import { maxPrintPercent, minPrintPercent, parseMargin, parsePercent } from "./printFields";
import { printThrough } from "./printWindow";

type DialogState = {
  paper: string;
  orientation: string;
  marginTop: number;
  marginRight: number;
  marginBottom: number;
  marginLeft: number;
  marginPreset: string;
  printWhat: string;
  customRange: string;
  headerOn: boolean;
  headerContent: string;
  headerCustomText: string;
  footerOn: boolean;
  footerContent: string;
  footerCustomText: string;
  gridlines: boolean;
  rowColHeaders: boolean;
  scaleMode: string;
  scalePercent: number;
};

type Preset = { key: string; label: string; top: number; right: number; bottom: number; left: number };
type Opened = {
  state: DialogState;
  papers: { key: string; label: string }[];
  presets: Preset[];
  selectionText: string;
  estimate: string[];
};

const selectClass = "h-[28px] rounded border border-vg-border bg-vg-bg px-1 text-[12px] text-vg-text";
const inputClass = "h-[26px] rounded border border-vg-border bg-vg-bg px-2 text-[12px] text-vg-text";
const contentKinds = [
  ["pageNumber", "Page Number"],
  ["date", "Date"],
  ["sheetName", "Sheet Name"],
  ["custom", "Custom Text"],
] as const;
const scaleModes = [
  ["custom", "Custom %"],
  ["fitPage", "Fit to Page"],
  ["fitColumns", "Fit All Columns"],
  ["fitRows", "Fit All Rows"],
] as const;
const sides = [
  ["marginTop", "Top"],
  ["marginRight", "Right"],
  ["marginBottom", "Bottom"],
  ["marginLeft", "Left"],
] as const;

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mb-[12px]">
      <h3 className="mb-[6px] text-[11px] font-semibold uppercase tracking-wide text-vg-text-muted">{title}</h3>
      {children}
    </section>
  );
}

function choiceClass(marked: boolean): string {
  return marked
    ? "rounded border border-vg-accent bg-vg-accent px-2 py-[3px] text-[12px] text-vg-accent-foreground"
    : "rounded border border-vg-border px-2 py-[3px] text-[12px] text-vg-text hover:bg-vg-bg-tertiary";
}

// A number field that keeps the text as typed while its value is what the text reads as; a value set
// from outside (a preset) replaces the text.
function MarginField({ label, value, onChange }: { label: string; value: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    if (parseMargin(text) !== value) setText(String(value));
    // Only an outside change of the value rewrites the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return (
    <label className="flex items-center gap-[6px] text-[12px] text-vg-text-muted">
      <input
        type="number"
        step={0.05}
        min={0}
        max={3}
        aria-label={`${label} margin in inches`}
        className={`${inputClass} w-[70px]`}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          onChange(parseMargin(event.target.value));
        }}
      />
      {label} (in)
    </label>
  );
}

export function PrintDialog({ onClose }: { onClose: () => void }) {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [state, setState] = useState<DialogState | null>(null);
  const [estimate, setEstimate] = useState<string[]>([]);
  const [percentText, setPercentText] = useState("100");
  const printing = useRef(false);

  useEffect(() => {
    let live = true;
    act("printDialogInit")
      .then((answer) => {
        if (!live) return;
        const o = answer as Opened;
        setOpened(o);
        setState(o.state);
        setEstimate(o.estimate);
        setPercentText(String(o.state.scalePercent));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  // The estimate follows paper, orientation, margins and scale.
  const estimateKey = state
    ? [state.paper, state.orientation, state.marginTop, state.marginRight, state.marginBottom, state.marginLeft,
       state.scaleMode, state.scalePercent].join("|")
    : "";
  const first = useRef(true);
  useEffect(() => {
    if (!state) return;
    if (first.current) {
      first.current = false;
      return;
    }
    let live = true;
    act("printDialogEstimate", { state })
      .then((answer) => live && setEstimate((answer as { estimate: string[] }).estimate))
      .catch(() => {});
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [estimateKey]);

  const change = (patch: Partial<DialogState>) => setState((s) => (s ? { ...s, ...patch } : s));
  const setPercent = (value: number) => {
    change({ scalePercent: value });
    setPercentText(String(value));
  };

  const print = () => {
    if (!state || printing.current) return;
    printing.current = true;
    // The core stores the setup and closes this dialog before it answers.
    void printThrough(() => act("printDialogPrint", { state })).finally(() => {
      printing.current = false;
    });
  };

  return (
    <ModalFrame title="Print / Page Layout" width={520} onClose={onClose}>
      {!state || !opened ? (
        <p className="text-[12px] text-vg-text-muted">Loading...</p>
      ) : (
        <div className="text-[12px]">
          <div className="grid grid-cols-2 gap-x-[16px]">
            <Section title="Page Size">
              <select
                aria-label="Page size"
                className={`${selectClass} w-full`}
                value={state.paper}
                onChange={(event) => change({ paper: event.target.value })}
              >
                {opened.papers.map((p) => (
                  <option key={p.key} value={p.key}>
                    {p.label}
                  </option>
                ))}
              </select>
            </Section>
            <Section title="Orientation">
              <select
                aria-label="Page orientation"
                className={`${selectClass} w-full`}
                value={state.orientation}
                onChange={(event) => change({ orientation: event.target.value })}
              >
                <option value="portrait">Portrait</option>
                <option value="landscape">Landscape</option>
              </select>
            </Section>
          </div>

          <Section title="Margins">
            <div className="mb-[6px] flex gap-[6px]">
              {opened.presets.map((p) => (
                <button
                  key={p.key}
                  type="button"
                  aria-pressed={state.marginPreset === p.key}
                  className={choiceClass(state.marginPreset === p.key)}
                  onClick={() =>
                    change({
                      marginPreset: p.key,
                      marginTop: p.top,
                      marginRight: p.right,
                      marginBottom: p.bottom,
                      marginLeft: p.left,
                    })
                  }
                >
                  {p.label}
                </button>
              ))}
              <button
                type="button"
                aria-pressed={state.marginPreset === "custom"}
                className={choiceClass(state.marginPreset === "custom")}
                onClick={() => change({ marginPreset: "custom" })}
              >
                Custom
              </button>
            </div>
            <div className="grid grid-cols-2 gap-[6px]">
              {sides.map(([key, label]) => (
                <MarginField
                  key={key}
                  label={label}
                  value={state[key]}
                  onChange={(value) => change({ [key]: value, marginPreset: "custom" })}
                />
              ))}
            </div>
          </Section>

          <Section title="Print Area">
            <select
              aria-label="Print area"
              className={`${selectClass} w-full`}
              value={state.printWhat}
              onChange={(event) => change({ printWhat: event.target.value })}
            >
              <option value="all">All Data</option>
              <option value="selection">Current Selection ({opened.selectionText})</option>
              <option value="custom">Custom Range</option>
            </select>
            {state.printWhat === "custom" && (
              <input
                type="text"
                aria-label="Custom print area range"
                placeholder="e.g. A1:Z50"
                className={`${inputClass} mt-[6px] w-full`}
                value={state.customRange}
                onChange={(event) => change({ customRange: event.target.value })}
              />
            )}
          </Section>

          <Section title="Headers & Footers">
            {(["header", "footer"] as const).map((part) => {
              const on = part === "header" ? state.headerOn : state.footerOn;
              const content = part === "header" ? state.headerContent : state.footerContent;
              const custom = part === "header" ? state.headerCustomText : state.footerCustomText;
              const name = part === "header" ? "Header" : "Footer";
              return (
                <div key={part} className="mb-[6px] flex items-center gap-[8px]">
                  <label className="flex w-[70px] items-center gap-[4px]">
                    <input
                      type="checkbox"
                      checked={on}
                      onChange={(event) => change({ [`${part}On`]: event.target.checked })}
                    />
                    {name}
                  </label>
                  <select
                    aria-label={`${name} content`}
                    className={selectClass}
                    value={content}
                    onChange={(event) => change({ [`${part}Content`]: event.target.value })}
                  >
                    {contentKinds.map(([key, label]) => (
                      <option key={key} value={key}>
                        {label}
                      </option>
                    ))}
                  </select>
                  {content === "custom" && (
                    <input
                      type="text"
                      aria-label={`Custom ${part} text`}
                      placeholder={`Custom ${part} text`}
                      className={`${inputClass} flex-1`}
                      value={custom}
                      onChange={(event) => change({ [`${part}CustomText`]: event.target.value })}
                    />
                  )}
                </div>
              );
            })}
          </Section>

          <Section title="Display Options">
            <div className="flex gap-[16px]">
              <label className="flex items-center gap-[4px]">
                <input
                  type="checkbox"
                  checked={state.gridlines}
                  onChange={(event) => change({ gridlines: event.target.checked })}
                />
                Gridlines
              </label>
              <label className="flex items-center gap-[4px]">
                <input
                  type="checkbox"
                  checked={state.rowColHeaders}
                  onChange={(event) => change({ rowColHeaders: event.target.checked })}
                />
                Row &amp; Column Headers
              </label>
            </div>
          </Section>

          <Section title="Scale">
            <div className="mb-[6px] flex flex-wrap gap-[6px]">
              {scaleModes.map(([key, label]) => (
                <button
                  key={key}
                  type="button"
                  aria-pressed={state.scaleMode === key}
                  className={choiceClass(state.scaleMode === key)}
                  onClick={() => change({ scaleMode: key })}
                >
                  {label}
                </button>
              ))}
            </div>
            {state.scaleMode === "custom" && (
              <div className="flex items-center gap-[8px]">
                <input
                  type="range"
                  min={minPrintPercent}
                  max={maxPrintPercent}
                  aria-label="Print scale percentage slider"
                  className="flex-1"
                  value={state.scalePercent}
                  onChange={(event) => setPercent(parsePercent(event.target.value))}
                />
                <input
                  type="number"
                  min={minPrintPercent}
                  max={maxPrintPercent}
                  aria-label="Print scale percentage"
                  className={`${inputClass} w-[70px]`}
                  value={percentText}
                  onChange={(event) => {
                    const value = parsePercent(event.target.value);
                    change({ scalePercent: value });
                    // Too large or unreadable shows the value at once; a small number may still grow.
                    const typed = Number.parseFloat(event.target.value);
                    setPercentText(Number.isFinite(typed) && typed < minPrintPercent ? event.target.value : String(value));
                  }}
                  onBlur={() => setPercentText(String(state.scalePercent))}
                />
                %
              </div>
            )}
          </Section>

          <Section title="Page Break Preview">
            <div
              role="status"
              aria-label="Page estimate"
              className="rounded border border-vg-border bg-vg-bg px-[10px] py-[6px] font-mono text-[11px] text-vg-text-muted"
            >
              {estimate.map((line) => (
                <div key={line}>{line}</div>
              ))}
            </div>
          </Section>

          <div className="flex justify-end gap-2">
            <button type="button" className={buttonClass} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className={primaryButtonClass} onClick={print}>
              Print
            </button>
          </div>
        </div>
      )}
    </ModalFrame>
  );
}
