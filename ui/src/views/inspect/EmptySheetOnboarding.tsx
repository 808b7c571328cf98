// The panel over an empty sheet: a calibration plate, five steps and four ways to load data. "Paste
// table" reads the clipboard here and hands its text to the core, which writes it from A1.
import { useState } from "react";
import { act } from "../../app/actions";
import { send } from "../grid/inOrder";
import { Combine, Download, FileText, Upload } from "../icons";

const steps = ["Import or paste data", "Inspect lineage", "Validate cells", "Trace formulas", "Calibrate the sheet"];

export async function pasteClipboardTable(read: () => Promise<string> = () => navigator.clipboard.readText()): Promise<void> {
  let text: string;
  try {
    text = await read();
  } catch {
    return;
  }
  if (text.trim() === "") return;
  await send("pasteTable", { text }).catch((e: unknown) => console.warn(e instanceof Error ? e.message : String(e)));
}

function PanelButton({ label, icon, onClick, highlighted }: { label: string; icon: React.ReactNode; onClick: () => void; highlighted?: boolean }) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      className="flex h-[30px] items-center gap-1.5 rounded-[5px] border px-3 text-[12px]"
      style={{
        borderColor: hover || highlighted ? "var(--vg-accent)" : "var(--vg-border)",
        color: highlighted ? "var(--vg-accent)" : "var(--vg-text)",
        background: highlighted ? "rgba(22,160,109,0.1)" : "var(--vg-surface)",
      }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={onClick}
    >
      {icon}
      {label}
    </button>
  );
}

export default function EmptySheetOnboarding() {
  return (
    <div
      className="pointer-events-none absolute right-0 flex justify-center"
      style={{ top: 24 + 84, left: 50, zIndex: 31 }}
      data-testid="empty-sheet-panel"
    >
      <div className="flex w-full max-w-[660px] flex-col items-center gap-[20px] px-[24px] text-vg-text">
        <div className="grid opacity-[0.22]" style={{ gridTemplateColumns: "repeat(5, 92px)" }} aria-hidden>
          {Array.from({ length: 30 }, (_, i) => (
            <div
              key={i}
              className="h-[24px]"
              style={{ border: "1px solid var(--vg-text-muted)", background: i < 5 ? "var(--vg-text-muted)" : undefined }}
            />
          ))}
        </div>
        <div className="flex flex-col items-center gap-1.5 text-center">
          <div className="flex items-center gap-2">
            <span className="inline-block h-[13px] w-[3px] bg-vg-accent" />
            <span className="font-code font-bold uppercase tracking-[0.2em] text-vg-text-muted" style={{ fontSize: 9.5 }}>
              Calibration plate
            </span>
          </div>
          <h2 className="text-[17px] font-semibold">A spreadsheet you can inspect.</h2>
          <p className="text-vg-text-secondary" style={{ fontSize: 12.5 }}>
            Load data, then read the sheet like an instrument — every value, formula and dependency traceable end to end.
          </p>
        </div>
        <ol className="flex flex-wrap items-center justify-center gap-1.5">
          {steps.map((text, i) => (
            <li key={text} className="flex items-center gap-1.5">
              {i > 0 && (
                <span className="text-vg-accent opacity-65" aria-hidden>
                  →
                </span>
              )}
              <span
                className="flex items-center gap-1 rounded border px-2 py-1 text-[11px]"
                style={
                  i === 1
                    ? { borderColor: "var(--vg-accent)", background: "rgba(22,160,109,0.1)", color: "var(--vg-accent)", fontWeight: 600 }
                    : { borderColor: "var(--vg-border)", background: "var(--vg-bg-tertiary)" }
                }
              >
                <span className="font-code font-bold text-vg-accent" style={{ fontSize: 9, fontVariantNumeric: "tabular-nums" }}>
                  {String(i + 1).padStart(2, "0")}
                </span>
                {text}
              </span>
            </li>
          ))}
        </ol>
        <div className="pointer-events-auto flex flex-wrap justify-center gap-2" data-testid="empty-sheet-buttons">
          <PanelButton label="Paste table" icon={<Combine size={14} />} highlighted onClick={() => void pasteClipboardTable()} />
          <PanelButton label="Import CSV" icon={<Upload size={14} />} onClick={() => act("importCSV").catch(() => {})} />
          <PanelButton label="Open workbook" icon={<FileText size={14} />} onClick={() => act("openFile").catch(() => {})} />
          <PanelButton label="Connect URL" icon={<Download size={14} />} onClick={() => act("toggleImportURL").catch(() => {})} />
        </div>
      </div>
    </div>
  );
}
