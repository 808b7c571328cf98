// The Cell Lens: what the active cell is, its formula and result, the cells its formula reads and the
// formulas that read it, each a button that jumps there, and a legend of the grid's trace marks.
import { memo, useState, type CSSProperties, type ReactNode } from "react";
import { callClosingEdit } from "../grid/editSession";
import { useLensInfo, type CellButton } from "../grid/lensTraces";
import { Combine, X } from "../icons";

// The fixed green of the default accent, whatever the accent setting.
const green = (alpha: number) => `rgba(22,160,109,${alpha})`;
const mono = "Consolas, 'SF Mono', monospace";

// "formulas that read this cell", or "2 direct · 5 indirect" when some are indirect.
export function dependentsNote(direct: number, indirect: number): string {
  return indirect > 0 ? `${direct} direct · ${indirect} indirect` : "formulas that read this cell";
}

// "+N more" under a list cut at its shown length, or nothing.
export function moreNote(total: number, shown: number): string | null {
  return total > shown ? `+${total - shown} more` : null;
}

const Fact = memo(function Fact({ label, value, monospace }: { label: string; value: string; monospace?: boolean }) {
  return (
    <div className="flex items-center justify-between gap-2 py-[5px]" style={{ borderBottom: "1px solid var(--vg-grid-line)" }}>
      <span className="uppercase text-vg-text-muted" style={{ fontSize: 10.5 }}>
        {label}
      </span>
      <span
        className="min-w-0 truncate text-right text-[12px] text-vg-text-secondary"
        title={value}
        style={monospace ? { fontFamily: mono } : undefined}
        data-testid={`lens-${label.toLowerCase()}`}
      >
        {value}
      </span>
    </div>
  );
});

// A precedent on another sheet is reached by showing that sheet first.
async function jumpTo(cell: CellButton) {
  if (cell.sheetId) await callClosingEdit("setActiveSheet", { sheetId: cell.sheetId }).catch(() => {});
  await callClosingEdit("setActive", { row: cell.row, col: cell.col }).catch(() => {});
}

// The lists keep their buttons while the lens moves between cells that read or are read by the same.
const CellLink = memo(function CellLink({ cell, look }: { cell: CellButton; look: "precedent" | "direct" | "indirect" }) {
  const [hover, setHover] = useState(false);
  const styles: Record<typeof look, CSSProperties> = {
    precedent: { background: green(0.1), border: `1px solid ${green(0.4)}`, color: "var(--vg-text)" },
    direct: { border: `1px dashed ${green(0.6)}`, color: "var(--vg-text-secondary)" },
    indirect: { border: `1px dashed ${green(0.3)}`, color: "var(--vg-text-muted)" },
  };
  const hovered: CSSProperties = { background: "var(--vg-accent)", color: "var(--vg-accent-foreground)" };
  return (
    <button
      type="button"
      title={`Go to ${cell.ref}${look === "indirect" ? " (indirect)" : ""}`}
      className="rounded-[3px] px-1.5 py-[1px] text-[11px]"
      style={{ fontFamily: mono, ...styles[look], ...(hover ? hovered : {}) }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => void jumpTo(cell)}
    >
      {cell.ref}
    </button>
  );
});

function TraceSection(props: { title: string; count: number; note: string; children: ReactNode; more: string | null; testId: string }) {
  return (
    <section className="px-3 py-2" data-testid={props.testId}>
      <div className="mb-1 flex items-center gap-1.5">
        <h3 className="font-semibold uppercase text-vg-text-secondary" style={{ fontSize: 10.5 }}>
          {props.title}
        </h3>
        <span
          className="rounded px-1 text-[10px] font-semibold"
          style={props.count > 0 ? { color: "var(--vg-accent)", background: green(0.12) } : { color: "var(--vg-text-muted)" }}
        >
          {props.count}
        </span>
        <span className="text-[10.5px] text-vg-text-muted">{props.note}</span>
      </div>
      {props.count === 0 ? (
        <p className="text-[12px] italic text-vg-text-muted">none</p>
      ) : (
        <div className="flex flex-wrap gap-1">
          {props.children}
          {props.more && <span className="self-center text-[11px] text-vg-text-muted">{props.more}</span>}
        </div>
      )}
    </section>
  );
}

// The lists keep their objects while the cells they name stay the same, and are not drawn again then.
const Precedents = memo(function Precedents({ list, count }: { list: CellButton[]; count: number }) {
  return (
    <TraceSection title="Precedents" count={count} note="cells this formula reads" more={moreNote(count, list.length)} testId="lens-precedents">
      {list.map((c) => (
        <CellLink key={c.ref} cell={c} look="precedent" />
      ))}
    </TraceSection>
  );
});

const Dependents = memo(function Dependents({ list, direct, indirect }: { list: CellButton[]; direct: number; indirect: number }) {
  const total = direct + indirect;
  return (
    <TraceSection title="Dependents" count={total} note={dependentsNote(direct, indirect)} more={moreNote(total, list.length)} testId="lens-dependents">
      {list.map((c) => (
        <CellLink key={c.ref} cell={c} look={c.indirect ? "indirect" : "direct"} />
      ))}
    </TraceSection>
  );
});

const legend: [string, CSSProperties | "arrow" | "dashed-arrow" | "formula"][] = [
  ["precedent (feeds this cell)", { background: green(0.18), border: `1px solid ${green(0.42)}` }],
  ["precedent range (outlined)", { border: "2px solid var(--vg-accent)" }],
  ["direct dependent", { border: "1.5px dashed var(--vg-accent)" }],
  ["indirect (transitive)", { border: `1px dashed ${green(0.42)}` }],
  ["upstream trace (feeds in)", "arrow"],
  ["downstream trace (reads out)", "dashed-arrow"],
  ["formula cell", "formula"],
];

function Swatch({ look }: { look: (typeof legend)[number][1] }) {
  if (look === "arrow" || look === "dashed-arrow") {
    const dashed = look === "dashed-arrow";
    return (
      <svg width="18" height="8" aria-hidden>
        <line x1="1" y1="4" x2="13" y2="4" stroke={green(dashed ? 0.48 : 0.85)} strokeWidth="1.25" strokeDasharray={dashed ? "3 2.5" : undefined} />
        <path d="M12 1 L17 4 L12 7 z" fill={green(dashed ? 0.62 : 1)} />
      </svg>
    );
  }
  if (look === "formula") {
    return (
      <span
        className="inline-flex h-[12px] w-[14px] items-center justify-center rounded-[2px] italic"
        style={{ fontFamily: "Cambria, Georgia, serif", fontSize: 9, color: "var(--vg-accent-on-tint)", background: green(0.1) }}
      >
        ƒ
      </span>
    );
  }
  return <span className="inline-block h-[10px] w-[14px] rounded-[2px]" style={look} />;
}

const Legend = memo(function Legend() {
  return (
    <div className="mx-3 mt-auto border-t border-vg-border py-2">
      {legend.map(([text, look]) => (
        <div key={text} className="flex items-center gap-2 py-[2px] text-[11px] text-vg-text-muted">
          <Swatch look={look} />
          {text}
        </div>
      ))}
    </div>
  );
});

export default function CellLens({ onClose }: { onClose: () => void }) {
  const info = useLensInfo();
  const [closeHover, setCloseHover] = useState(false);
  return (
    <aside
      role="complementary"
      aria-label="Cell Lens inspector"
      className="flex w-[264px] shrink-0 flex-col overflow-y-auto border-l border-vg-border bg-vg-surface text-[12px] text-vg-text"
      data-testid="cell-lens"
    >
      <header className="sticky top-0 z-10 flex items-start justify-between gap-2 border-b border-vg-border bg-vg-surface px-3 py-2">
        <div className="flex items-start gap-2">
          <Combine size={15} className="mt-[2px] text-vg-accent" />
          <div>
            <div className="font-semibold uppercase text-vg-text-muted" style={{ fontSize: 9.5, letterSpacing: "0.14em" }}>
              Cell Lens
            </div>
            <div className="text-[15px] font-bold text-vg-accent" style={{ fontVariantNumeric: "tabular-nums" }} data-testid="lens-address">
              {info?.address ?? ""}
            </div>
          </div>
        </div>
        <button
          type="button"
          title="Close Cell Lens"
          aria-label="Close Cell Lens"
          className="rounded border p-1"
          style={{ borderColor: closeHover ? "var(--vg-accent)" : "var(--vg-border)" }}
          onMouseEnter={() => setCloseHover(true)}
          onMouseLeave={() => setCloseHover(false)}
          onClick={onClose}
        >
          <X size={13} />
        </button>
      </header>
      {info && (
        <>
          {info.formula !== null && (
            <div
              className="mx-3 mt-2 rounded-[6px] p-2 text-[12px]"
              style={{ border: "1px solid var(--vg-accent)", background: green(0.08), fontFamily: `${mono}, monospace` }}
              data-testid="lens-formula"
            >
              <div className="break-all">
                <span className="font-bold text-vg-accent">{info.address}</span>
                <span className="text-vg-text-muted"> = </span>
                {info.formula}
              </div>
              <div className="mt-1 break-all">→ {info.result}</div>
            </div>
          )}
          <div className="px-3 pt-2">
            <Fact label="Type" value={info.type} />
            {info.value !== null && <Fact label="Value" value={info.value} monospace />}
            <Fact label="Format" value={info.format} monospace />
            <Fact label="Validation" value={info.validation} />
            <Fact label="Source" value={info.source} />
            <Fact label="Status" value={info.status} />
          </div>
          <Precedents list={info.precedents} count={info.precedentCount} />
          <Dependents list={info.dependents} direct={info.directCount} indirect={info.indirectCount} />
          <Legend />
        </>
      )}
    </aside>
  );
}
