// "Formula Explainer": the active cell's formula explained in plain words by the core's explainer.
import { useEffect, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import DialogShell from "./DialogShell";
import { columnToLetters } from "../grid/gridText";

export type Explanation = {
  summary: string;
  steps: string[];
  functions: string[];
  referencedSheets: string[];
  warnings: string[];
};

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="mt-4">
      <h3 className="mb-1 text-[12px] font-semibold uppercase tracking-wide text-gray-400">{title}</h3>
      {children}
    </section>
  );
}

export default function FormulaExplainerDialog({ onClose }: { onClose: () => void }) {
  const active = useMirror((s) => s.workbook?.selection.active ?? { row: 0, col: 0 });
  const sheetName = useMirror((s) => s.workbook?.sheets.find((t) => t.id === s.workbook?.activeSheetId)?.name ?? "");
  const display = useMirror((s) => s.workbook?.activeCellDisplay ?? "");
  const value = useMirror((s) => s.workbook?.activeCellValue ?? "");
  const formula = display.startsWith("=") ? display.slice(1) : "";
  const hasFormula = formula.trim() !== "";
  const source = hasFormula ? formula : value;
  const [explanation, setExplanation] = useState<Explanation | null>(null);

  useEffect(() => {
    let live = true;
    act("explainFormula", { formula: source })
      .then((e) => live && setExplanation(e as Explanation))
      .catch(() => live && setExplanation(null));
    return () => {
      live = false;
    };
  }, [source]);

  const e = hasFormula ? explanation : null;
  return (
    <DialogShell
      label="Formula Explainer"
      onClose={onClose}
      layer="z-[1100] bg-black/45"
      className="max-h-[86vh] w-[720px] max-w-[92vw] overflow-auto rounded-[0.75rem] border border-gray-600 p-5 text-gray-200"
      style={{ background: "#111827" }}
    >
      <div className="flex items-start justify-between">
        <div>
          <h2 className="text-[16px] font-semibold text-white">Formula Explainer</h2>
          <p className="text-[12px] text-gray-400" data-testid="explainer-cell">
            Cell {columnToLetters(active.col)}
            {active.row + 1} on {sheetName}
          </p>
        </div>
        <button type="button" className="rounded border border-gray-600 px-3 py-1 text-[12px] hover:bg-gray-800" onClick={onClose}>
          Close
        </button>
      </div>
      <div className="mt-4 rounded border border-gray-700 bg-gray-900 p-3">
        <div className="mb-1 text-[11px] uppercase tracking-wide text-gray-400">Formula</div>
        <code className="whitespace-pre-wrap break-all font-mono text-[13px]" data-testid="explainer-formula">
          {source || "No formula in selected cell"}
        </code>
      </div>
      {!hasFormula && <p className="mt-4 text-[13px] text-gray-300">No formula in selected cell.</p>}
      {e && e.summary && (
        <Section title="Summary">
          <p className="text-[13px]">{e.summary}</p>
        </Section>
      )}
      {e && e.steps.length > 0 && (
        <Section title="What it is doing">
          <ul className="list-disc pl-5 text-[13px]">
            {e.steps.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ul>
        </Section>
      )}
      {e && e.functions.length > 0 && (
        <Section title="Functions detected">
          <div className="flex flex-wrap gap-1">
            {e.functions.map((f) => (
              <span key={f} className="rounded px-2 py-0.5 font-mono text-[12px] text-vg-accent" style={{ background: "rgba(22,160,109,0.15)" }}>
                {f}
              </span>
            ))}
          </div>
        </Section>
      )}
      {e && e.referencedSheets.length > 0 && (
        <Section title="Cross-sheet references">
          <div className="flex flex-wrap gap-1">
            {e.referencedSheets.map((s) => (
              <span key={s} className="rounded bg-green-900/60 px-2 py-0.5 text-[12px] text-green-300">
                {s}
              </span>
            ))}
          </div>
        </Section>
      )}
      {e && e.warnings.length > 0 && (
        <Section title="Review notes">
          <ul className="list-disc pl-5 text-[13px] text-amber-400">
            {e.warnings.map((w, i) => (
              <li key={i}>{w}</li>
            ))}
          </ul>
        </Section>
      )}
    </DialogShell>
  );
}
