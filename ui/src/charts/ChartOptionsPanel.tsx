// "Chart Options": the display options of one chart, each written to the chart as soon as it changes.
// The panel floats at a fixed place of the window; the core applies the write rules (whole numbers,
// empty axis titles removed, the grid switch following the grid style).
import { useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { act } from "../app/actions";
import { X } from "../views/icons";
import type { ChartDrawing, ChartOptions } from "./chartDrawings";

type Field = keyof ChartOptions;

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();
const inputClass =
  "mt-[3px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-[3px] text-[12px] text-vg-text outline-none focus:border-vg-accent";
const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="mb-[8px] block text-[11px] text-vg-text-muted">
      {label}
      {children}
    </label>
  );
}

export function ChartOptionsPanel({ drawing, onClose }: { drawing: ChartDrawing; onClose: () => void }) {
  // Shown values start from the chart and then follow what is typed, so a field is not rewritten under
  // the caret while the core applies its rules.
  const [shown, setShown] = useState(() => {
    const o = drawing.options;
    return {
      ...o,
      axisLabelFontSize: String(o.axisLabelFontSize),
      xAxisLabelRotation: String(o.xAxisLabelRotation),
      yAxisLabelRotation: String(o.yAxisLabelRotation),
    };
  });
  const write = (field: Field, value: string | boolean) => {
    setShown((s) => ({ ...s, [field]: value }));
    act("chartOptionChange", { id: drawing.id, field, value }).catch(() => {});
  };
  const text = (field: Field, label: string, placeholder?: string) => (
    <Row label={label}>
      <input
        aria-label={label}
        className={inputClass}
        value={shown[field] as string}
        placeholder={placeholder}
        onChange={(event) => write(field, event.target.value)}
      />
    </Row>
  );
  const choice = (field: Field, label: string, choices: string[]) => (
    <Row label={label}>
      <select
        aria-label={label}
        className={inputClass}
        value={shown[field] as string}
        onChange={(event) => write(field, event.target.value)}
      >
        {choices.map((c) => (
          <option key={c} value={c}>
            {capital(c)}
          </option>
        ))}
      </select>
    </Row>
  );
  const number = (field: Field, label: string, min: number, max: number) => (
    <Row label={label}>
      <input
        type="number"
        aria-label={label}
        className={inputClass}
        min={min}
        max={max}
        value={shown[field] as string}
        onChange={(event) => write(field, event.target.value)}
      />
    </Row>
  );

  return createPortal(
    <div
      role="dialog"
      aria-label="Chart Options"
      data-testid="chart-options-panel"
      className="fixed z-[900] max-h-[80vh] overflow-auto rounded-[8px] border border-vg-border bg-vg-surface p-[12px] text-vg-text shadow-xl"
      style={{ width: 300, right: 16, top: 56 }}
      onMouseDown={stop}
      onKeyDown={stop}
      onDoubleClick={stop}
      onContextMenu={stop}
    >
      <div className="mb-[10px] flex items-center justify-between">
        <h3 className="text-[13px] font-semibold">Chart Options</h3>
        <button
          type="button"
          aria-label="Close"
          className="rounded p-1 text-vg-text-muted hover:bg-vg-bg-tertiary hover:text-vg-text"
          onClick={onClose}
        >
          <X size={14} />
        </button>
      </div>
      {text("title", "Title")}
      {choice("legendPosition", "Legend Position", ["top", "bottom", "left", "right", "none"])}
      {choice("colorTheme", "Color Theme", ["default", "monochrome", "warm", "cool", "corporate"])}
      <label className="mb-[8px] flex items-center gap-[6px] text-[11px] text-vg-text-muted">
        <input
          type="checkbox"
          checked={shown.showDataLabels}
          onChange={(event) => write("showDataLabels", event.target.checked)}
        />{" "}
        Data Labels
      </label>
      {choice("gridLineStyle", "Grid Lines", ["solid", "dashed", "none"])}
      <div className="mb-[4px] mt-[10px] text-[11px] font-semibold">Axis Titles</div>
      {text("xAxisTitle", "X-Axis", "X-Axis Title")}
      {text("yAxisTitle", "Y-Axis", "Y-Axis Title")}
      <div className="mb-[4px] mt-[10px] text-[11px] font-semibold">Axis Labels</div>
      {number("axisLabelFontSize", "Font Size", 8, 18)}
      <Row label="Color">
        <input
          type="color"
          aria-label="Color"
          className="mt-[3px] block h-[26px] w-full rounded border border-vg-border bg-vg-bg"
          value={shown.axisLabelColor}
          onChange={(event) => write("axisLabelColor", event.target.value)}
        />
      </Row>
      {number("xAxisLabelRotation", "Rotate X", -90, 90)}
      {number("yAxisLabelRotation", "Rotate Y", -90, 90)}
    </div>,
    document.body,
  );
}
