// "Print Preview": the active sheet page by page as the paginated print document draws it. The ten
// settings on the left re-flow the pages at once (the core paginates and answers the page's fragment);
// they reach the sheet only through "Print" or "Export PDF", which merge them into the sheet's stored
// page setup and print the whole document in a window of its own. Neither closes the preview.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import { ChevronLeft, ChevronRight, Download, Printer, X, ZoomIn, ZoomOut } from "../views/icons";
import { clampPreviewPage, parseMargin, stepPreviewZoom } from "./printFields";
import { printThrough } from "./printWindow";

export type PreviewSettings = {
  paperSize: string;
  orientation: string;
  marginTop: number;
  marginRight: number;
  marginBottom: number;
  marginLeft: number;
  scaling: number;
  fitToWidth: boolean;
  printGridlines: boolean;
  printRowColHeaders: boolean;
};

type Opened = { settings: PreviewSettings; page: number; zoom: number; papers: { key: string; label: string }[] };
type PageAnswer = {
  html: string;
  page: number;
  totalPages: number;
  pagesWide: number;
  pagesTall: number;
  effectiveScale: number;
  paperWidth: number;
  paperHeight: number;
  margins: { top: number; right: number; bottom: number; left: number };
};

// The print document's own rules, kept to the paper box so the preview looks like the print.
const paperRules = `
.vg-print-paper table { border-collapse: collapse; }
.vg-print-paper th, .vg-print-paper td { border: 1px solid #ccc; padding: 2px 4px; white-space: nowrap;
  overflow: hidden; text-overflow: ellipsis; font-size: 11px; color: #333; }
.vg-print-paper.no-grid th, .vg-print-paper.no-grid td { border-color: transparent; }
.vg-print-paper th, .vg-print-paper .rh { background: #f0f0f0; font-weight: 600; text-align: center;
  font-size: 10px; color: #666; }
.vg-print-paper .rh { width: 40px; min-width: 40px; }
.vg-print-paper .hf-bar { display: flex; justify-content: space-between; align-items: center; font-size: 9px;
  color: #666; padding: 4px 0; min-height: 20px; }
.vg-print-paper .hf-left { text-align: left; flex: 1; }
.vg-print-paper .hf-center { text-align: center; flex: 1; }
.vg-print-paper .hf-right { text-align: right; flex: 1; }
`;

const inputClass = "h-[24px] w-[64px] rounded border border-vg-border bg-vg-bg px-1 text-[12px] text-vg-text";
const buttonClass =
  "flex items-center justify-center gap-[4px] rounded border border-vg-border px-2 py-[3px] text-[12px] text-vg-text hover:bg-vg-bg-tertiary disabled:opacity-40";
const sides = [
  ["marginTop", "Top"],
  ["marginRight", "Right"],
  ["marginBottom", "Bottom"],
  ["marginLeft", "Left"],
] as const;

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mb-[12px]">
      <h3 className="mb-[4px] text-[11px] font-semibold uppercase tracking-wide text-vg-text-muted">{title}</h3>
      {children}
    </section>
  );
}

function MarginField({ label, value, onChange }: { label: string; value: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(value));
  return (
    <label className="flex items-center justify-between gap-[6px] text-[12px] text-vg-text-muted">
      {label}
      <input
        type="number"
        step={0.05}
        min={0}
        max={3}
        aria-label={label}
        className={inputClass}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          onChange(parseMargin(event.target.value));
        }}
      />
    </label>
  );
}

export function PrintPreview({ onClose }: { onClose: () => void }) {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [settings, setSettings] = useState<PreviewSettings | null>(null);
  const [page, setPage] = useState(1);
  const [zoom, setZoom] = useState(0.75);
  const [answer, setAnswer] = useState<PageAnswer | null>(null);
  // The sheet or its styles changing re-flows the pages too.
  const paintKey = useMirror((s) => s.workbook?.paintKey ?? "");
  const printing = useRef(false);

  useEffect(() => {
    let live = true;
    act("printPreviewOpen")
      .then((a) => {
        if (!live) return;
        const o = a as Opened;
        setOpened(o);
        setSettings(o.settings);
        setPage(o.page);
        setZoom(o.zoom);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const settingsKey = settings ? JSON.stringify(settings) : "";
  useEffect(() => {
    if (!settings) return;
    let live = true;
    act("printPreviewPage", { settings, page })
      .then((a) => {
        if (!live) return;
        const next = a as PageAnswer;
        setAnswer(next);
        const shown = clampPreviewPage(page, next.totalPages);
        if (shown !== page) setPage(shown);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settingsKey, page, paintKey]);

  const total = answer?.totalPages ?? 1;
  const goTo = (n: number) => setPage(Math.min(Math.max(1, n), total));
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
      else if (event.key === "ArrowLeft") setPage((p) => Math.max(1, p - 1));
      else if (event.key === "ArrowRight") setPage((p) => Math.min(total, p + 1));
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose, total]);

  const change = (patch: Partial<PreviewSettings>) => setSettings((s) => (s ? { ...s, ...patch } : s));
  const print = () => {
    if (!settings || printing.current) return;
    printing.current = true;
    void printThrough(() => act("printPreviewPrint", { settings })).finally(() => {
      printing.current = false;
    });
  };

  const scalePercent = answer ? Math.round(answer.effectiveScale * 100) : 100;
  const px = (inches: number) => `${inches * 96 * zoom}px`;
  return (
    <div
      role="dialog"
      aria-label="Print Preview"
      data-testid="print-preview"
      className="fixed inset-0 z-[60] flex bg-vg-bg text-vg-text"
    >
      <style>{paperRules}</style>
      <aside className="flex w-[250px] shrink-0 flex-col overflow-y-auto border-r border-vg-border p-[12px] text-[12px]">
        <div className="mb-[12px] flex items-center justify-between">
          <h2 className="text-[14px] font-semibold">Print Preview</h2>
          <button type="button" aria-label="Close" className="rounded p-[2px] hover:bg-vg-bg-tertiary" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        {!settings || !opened ? (
          <p className="text-vg-text-muted">Loading...</p>
        ) : (
          <>
            <Section title="Paper Size">
              <select
                aria-label="Paper Size"
                className="h-[26px] w-full rounded border border-vg-border bg-vg-bg px-1 text-[12px] text-vg-text"
                value={settings.paperSize}
                onChange={(event) => change({ paperSize: event.target.value })}
              >
                {opened.papers.map((p) => (
                  <option key={p.key} value={p.key}>
                    {p.label}
                  </option>
                ))}
              </select>
            </Section>
            <Section title="Orientation">
              <div className="flex gap-[6px]">
                {[
                  ["portrait", "Portrait"],
                  ["landscape", "Landscape"],
                ].map(([key, label]) => (
                  <button
                    key={key}
                    type="button"
                    aria-pressed={settings.orientation === key}
                    className={
                      settings.orientation === key
                        ? "flex-1 rounded border border-vg-accent bg-vg-accent px-2 py-[3px] text-vg-accent-foreground"
                        : "flex-1 rounded border border-vg-border px-2 py-[3px] hover:bg-vg-bg-tertiary"
                    }
                    onClick={() => change({ orientation: key })}
                  >
                    {label}
                  </button>
                ))}
              </div>
            </Section>
            <Section title="Margins (inches)">
              <div className="grid grid-cols-2 gap-[6px]">
                {sides.map(([key, label]) => (
                  <MarginField key={key} label={label} value={settings[key]} onChange={(v) => change({ [key]: v })} />
                ))}
              </div>
            </Section>
            <Section title="Scale">
              <div className="flex items-center gap-[6px]">
                <input
                  type="range"
                  min={10}
                  max={400}
                  aria-label="Scale"
                  className="flex-1"
                  value={settings.scaling}
                  onChange={(event) => change({ scaling: Number(event.target.value), fitToWidth: false })}
                />
                <span className="w-[40px] text-right">{settings.scaling}%</span>
              </div>
              <label className="mt-[6px] flex items-center gap-[6px]">
                <input
                  type="checkbox"
                  checked={settings.fitToWidth}
                  onChange={(event) => change({ fitToWidth: event.target.checked })}
                />
                Fit to page width
              </label>
            </Section>
            <Section title="Options">
              <label className="flex items-center gap-[6px]">
                <input
                  type="checkbox"
                  checked={settings.printGridlines}
                  onChange={(event) => change({ printGridlines: event.target.checked })}
                />
                Gridlines
              </label>
              <label className="mt-[4px] flex items-center gap-[6px]">
                <input
                  type="checkbox"
                  checked={settings.printRowColHeaders}
                  onChange={(event) => change({ printRowColHeaders: event.target.checked })}
                />
                Row/Column Headers
              </label>
            </Section>
            {answer && (
              <div data-testid="print-preview-info" className="mb-[12px] rounded bg-vg-bg-tertiary p-[8px] text-vg-text-muted">
                <div>
                  {answer.pagesWide} wide x {answer.pagesTall} tall
                </div>
                <div>
                  {answer.totalPages} page{answer.totalPages === 1 ? "" : "s"} total
                </div>
                <div>Scale: {scalePercent}%</div>
              </div>
            )}
            <div className="flex flex-col gap-[6px]">
              <button type="button" className={buttonClass} onClick={print}>
                <Printer size={14} /> Print
              </button>
              <button type="button" className={buttonClass} onClick={print}>
                <Download size={14} /> Export PDF
              </button>
            </div>
          </>
        )}
      </aside>
      <main className="flex min-w-0 flex-1 flex-col">
        <div className="flex items-center gap-[8px] border-b border-vg-border px-[12px] py-[6px] text-[12px]">
          <button type="button" aria-label="Previous page" className={buttonClass} disabled={page <= 1} onClick={() => goTo(page - 1)}>
            <ChevronLeft size={14} />
          </button>
          <span data-testid="print-preview-page">
            Page {page} of {total}
          </span>
          <button type="button" aria-label="Next page" className={buttonClass} disabled={page >= total} onClick={() => goTo(page + 1)}>
            <ChevronRight size={14} />
          </button>
          <span className="mx-[8px] h-[16px] w-px bg-vg-border" />
          <button type="button" aria-label="Zoom out" className={buttonClass} onClick={() => setZoom((z) => stepPreviewZoom(z, -1))}>
            <ZoomOut size={14} />
          </button>
          <span data-testid="print-preview-zoom" className="w-[44px] text-center">
            {Math.round(zoom * 100)}%
          </span>
          <button type="button" aria-label="Zoom in" className={buttonClass} onClick={() => setZoom((z) => stepPreviewZoom(z, 1))}>
            <ZoomIn size={14} />
          </button>
        </div>
        <div className="flex-1 overflow-auto bg-vg-bg-tertiary p-[24px]">
          {answer && (
            <div
              data-testid="print-preview-paper"
              className={`vg-print-paper mx-auto overflow-hidden bg-white shadow-md${settings?.printGridlines === false ? " no-grid" : ""}`}
              style={{
                width: px(answer.paperWidth),
                minHeight: px(answer.paperHeight),
                padding: `${px(answer.margins.top)} ${px(answer.margins.right)} ${px(answer.margins.bottom)} ${px(answer.margins.left)}`,
                fontSize: `${11 * zoom}px`,
                color: "#333",
                boxSizing: "border-box",
              }}
            >
              {/* The core escapes every text of the fragment and sanitises its style values. */}
              <div style={{ zoom }} dangerouslySetInnerHTML={{ __html: answer.html }} />
            </div>
          )}
        </div>
      </main>
    </div>
  );
}
