// "Insert Chart": a type, a title, the data and label ranges, axis titles and the legend and grid
// switches; every opening starts from the core's start values (the selection's first range as data).
// "Insert Chart" is enabled while the core reads the data range as a range.
import { useEffect, useRef, useState } from "react";
import { act } from "../app/actions";
import ModalFrame, { buttonClass, Field, primaryButtonClass } from "../views/dialogs/ModalFrame";
import {
  AreaChart,
  ArrowDownNarrowWide,
  BarChart3,
  Bubbles,
  CandlestickChart,
  Combine,
  Donut,
  Grid3x3,
  LayoutGrid,
  LineChart,
  PieChart,
  Radar,
  ScatterChart,
  Target,
  TrendingDown,
  Waves,
} from "../views/icons";

type Icon = typeof BarChart3;

// The types the dialog offers, in order.
export const chartTypeOptions: { type: string; text: string; icon: Icon }[] = [
  { type: "bar", text: "Bar", icon: BarChart3 },
  { type: "column", text: "Column", icon: BarChart3 },
  { type: "line", text: "Line", icon: LineChart },
  { type: "area", text: "Area", icon: AreaChart },
  { type: "pie", text: "Pie", icon: PieChart },
  { type: "scatter", text: "Scatter", icon: ScatterChart },
  { type: "radar", text: "Radar", icon: Radar },
  { type: "histogram", text: "Histogram", icon: Target },
  { type: "waterfall", text: "Waterfall", icon: Waves },
  { type: "bubble", text: "Bubble", icon: Bubbles },
  { type: "funnel", text: "Funnel", icon: ArrowDownNarrowWide },
  { type: "combo", text: "Combo", icon: Combine },
  { type: "boxplot", text: "Box Plot", icon: CandlestickChart },
  { type: "stock", text: "Stock/OHLC", icon: TrendingDown },
  { type: "treemap", text: "Treemap", icon: LayoutGrid },
  { type: "sunburst", text: "Sunburst", icon: Donut },
  { type: "heatmap", text: "Heatmap", icon: Grid3x3 },
  { type: "column3d", text: "Column 3D", icon: BarChart3 },
  { type: "line3d", text: "Line 3D", icon: LineChart },
  { type: "pie3d", text: "Pie 3D", icon: PieChart },
  { type: "filledMap", text: "Filled Map", icon: LayoutGrid },
];

// Types drawn without axes: their axis title fields are hidden (what was typed is kept and stored).
const withoutAxes = new Set(["pie", "treemap", "sunburst"]);

const legendChoices: { text: string; value: string }[] = [
  { text: "Top", value: "top" },
  { text: "Bottom", value: "bottom" },
  { text: "Left", value: "left" },
  { text: "Right", value: "right" },
  { text: "Hidden", value: "none" },
];

export type ChartEditorFields = {
  type: string;
  title: string;
  dataRange: string;
  labelRange: string;
  xAxisTitle: string;
  yAxisTitle: string;
  legendPosition: string;
  showLegend: boolean;
  showGridLines: boolean;
  showDataLabels: boolean;
};

const choiceClass = (on: boolean) =>
  `flex items-center gap-[4px] rounded border px-[6px] py-[5px] text-[11px] ${
    on ? "border-vg-accent bg-vg-accent/20 text-vg-text" : "border-vg-border text-vg-text-muted hover:bg-vg-bg-tertiary"
  }`;

export function ChartEditor({ onClose }: { onClose: () => void }) {
  const [fields, setFields] = useState<ChartEditorFields | null>(null);
  const [canInsert, setCanInsert] = useState(false);
  const asked = useRef(0);

  const check = (dataRange: string) => {
    const n = ++asked.current;
    act("chartEditorCanInsert", { dataRange })
      .then((answer) => n === asked.current && setCanInsert((answer as { ok: boolean }).ok))
      .catch(() => n === asked.current && setCanInsert(false));
  };

  useEffect(() => {
    act("chartEditorStart")
      .then((start) => {
        const f = start as ChartEditorFields;
        setFields(f);
        check(f.dataRange);
      })
      .catch(() => {});
  }, []);

  const change = (part: Partial<ChartEditorFields>) => {
    setFields((f) => (f ? { ...f, ...part } : f));
    if (part.dataRange !== undefined) check(part.dataRange);
  };

  const insert = async () => {
    if (!fields || !canInsert) return;
    await act("chartEditorInsert", { fields }).catch(() => {});
    onClose();
  };

  return (
    <ModalFrame title="Insert Chart" width={440} onClose={onClose}>
      {fields && (
        <div data-testid="chart-editor">
          <div className="mb-[6px] text-[12px] text-vg-text-muted">Chart Type</div>
          <div className="mb-[12px] grid grid-cols-3 gap-[6px]">
            {chartTypeOptions.map(({ type, text, icon: TypeIcon }) => (
              <button
                key={type}
                type="button"
                aria-pressed={fields.type === type}
                className={choiceClass(fields.type === type)}
                onClick={() => change({ type })}
              >
                <TypeIcon size={14} />
                {text}
              </button>
            ))}
          </div>
          <label className="mb-[10px] block text-[12px] text-vg-text-muted">
            Title
            <input
              aria-label="Chart title"
              className="mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent"
              value={fields.title}
              onChange={(event) => change({ title: event.target.value })}
            />
          </label>
          <Field
            label="Data Range (e.g. A1:A10)"
            placeholder="A1:A10"
            value={fields.dataRange}
            onChange={(dataRange) => change({ dataRange })}
          />
          <Field
            label="Label Range (optional, e.g. B1:B10)"
            placeholder="B1:B10"
            value={fields.labelRange}
            onChange={(labelRange) => change({ labelRange })}
          />
          {!withoutAxes.has(fields.type) && (
            <>
              <Field
                label="X-Axis Title"
                placeholder="e.g., Time Period"
                value={fields.xAxisTitle}
                onChange={(xAxisTitle) => change({ xAxisTitle })}
              />
              <Field
                label="Y-Axis Title"
                placeholder="e.g., Amount ($)"
                value={fields.yAxisTitle}
                onChange={(yAxisTitle) => change({ yAxisTitle })}
              />
            </>
          )}
          <div className="mb-[6px] text-[12px] text-vg-text-muted">Legend Position</div>
          <div className="mb-[12px] flex gap-[6px]">
            {legendChoices.map(({ text, value }) => (
              <button
                key={value}
                type="button"
                aria-pressed={fields.legendPosition === value}
                className={choiceClass(fields.legendPosition === value)}
                onClick={() => change({ legendPosition: value })}
              >
                {text}
              </button>
            ))}
          </div>
          <div className="mb-[14px] flex gap-[16px] text-[12px] text-vg-text">
            {(
              [
                ["showLegend", "Legend"],
                ["showGridLines", "Grid Lines"],
                ["showDataLabels", "Data Labels"],
              ] as const
            ).map(([key, text]) => (
              <label key={key} className="flex items-center gap-[6px]">
                <input type="checkbox" checked={fields[key]} onChange={(event) => change({ [key]: event.target.checked })} />
                {text}
              </label>
            ))}
          </div>
          <div className="flex justify-end gap-[8px]">
            <button type="button" className={buttonClass} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className={primaryButtonClass} disabled={!canInsert} onClick={insert}>
              Insert Chart
            </button>
          </div>
        </div>
      )}
    </ModalFrame>
  );
}
