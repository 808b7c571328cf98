// "Create Pivot Table": row, column, filter and value fields, calculated fields and the layout, chosen from
// the fields of the active sheet's header row. The core reads the fields, builds the pivot sheet from the
// choices and answers an error text when the result would be too large.
import { useEffect, useState, type ReactNode } from "react";
import { act } from "../app/actions";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";

export type AxisField = { field: string; sortOrder: "asc" | "desc" | "none"; dateGrouping: string };
export type ValueField = {
  field: string;
  aggregation: string;
  alias?: string;
  showValuesAs: string;
  baseField?: string;
  baseItem?: string;
};
export type FilterField = { field: string; values: string[] };
export type CalculatedValue = { name: string; formula: string };
export type PivotChoice = {
  rows: AxisField[];
  columns: AxisField[];
  values: ValueField[];
  filters: FilterField[];
  calculatedValues?: CalculatedValue[];
  layoutMode: "compact" | "outline" | "tabular";
  showGrandTotal: boolean;
  showSubtotals: boolean;
};

const sorts: [AxisField["sortOrder"], string][] = [
  ["asc", "A→Z"],
  ["desc", "Z→A"],
  ["none", "None"],
];
const groupings: [string, string][] = [
  ["none", "No grouping"],
  ["year", "Year"],
  ["quarter", "Quarter"],
  ["month", "Month"],
  ["week", "Week"],
  ["day", "Day"],
];
const aggregations: [string, string][] = [
  ["sum", "Sum"],
  ["average", "Average"],
  ["count", "Count"],
  ["min", "Min"],
  ["max", "Max"],
  ["countDistinct", "Count Distinct"],
  ["product", "Product"],
  ["stddev", "Std Dev"],
  ["variance", "Variance"],
];
const showModes: [string, string][] = [
  ["normal", "Normal"],
  ["percentOfGrandTotal", "% of Grand Total"],
  ["percentOfColumnTotal", "% of Column Total"],
  ["percentOfRowTotal", "% of Row Total"],
  ["runningTotal", "Running Total"],
  ["percentRunningTotal", "% Running Total"],
  ["differenceFrom", "Difference From"],
];
const layouts: [PivotChoice["layoutMode"], string][] = [
  ["compact", "Compact"],
  ["outline", "Outline"],
  ["tabular", "Tabular"],
];
// A filter offers this many of its field's values as chips.
const maxChips = 16;

const controlClass =
  "rounded border border-vg-border bg-vg-bg px-1 py-[2px] text-[12px] text-vg-text outline-none focus:border-vg-accent";

function Select<T extends string>({
  value,
  options,
  onChange,
  label,
  title,
}: {
  value: T;
  options: [T, string][];
  onChange: (value: T) => void;
  label: string;
  title?: string;
}) {
  return (
    <select className={controlClass} aria-label={label} title={title} value={value} onChange={(e) => onChange(e.target.value as T)}>
      {options.map(([key, text]) => (
        <option key={key} value={key}>
          {text}
        </option>
      ))}
    </select>
  );
}

function Section({ title, add, onAdd, children }: { title: string; add?: string; onAdd?: () => void; children: ReactNode }) {
  return (
    <section className="mb-[12px]" aria-label={title}>
      <div className="mb-[4px] flex items-center justify-between">
        <h3 className="text-[12px] font-semibold text-vg-text">{title}</h3>
        {add && (
          <button type="button" className={buttonClass} onClick={onAdd}>
            {add}
          </button>
        )}
      </div>
      <div className="flex flex-col gap-[4px]">{children}</div>
    </section>
  );
}

function RemoveButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" aria-label="Remove" className="px-1 text-[12px] text-vg-text-muted hover:text-vg-text" onClick={onClick}>
      ✕
    </button>
  );
}

const fieldOptions = (fields: string[]): [string, string][] => fields.map((f) => [f, f]);

// The dialog itself: the choices are handed to onApply once, and the dialog closes.
export function PivotTableDialog({
  isOpen,
  onClose,
  onApply,
  availableFields,
  fieldValuesMap,
  error,
}: {
  isOpen: boolean;
  onClose: () => void;
  onApply: (choice: PivotChoice) => void;
  availableFields: string[];
  fieldValuesMap: Record<string, string[]>;
  error?: string;
}) {
  const [rows, setRows] = useState<AxisField[]>([]);
  const [columns, setColumns] = useState<AxisField[]>([]);
  const [values, setValues] = useState<ValueField[]>([]);
  const [filters, setFilters] = useState<FilterField[]>([]);
  const [filterTexts, setFilterTexts] = useState<string[]>([]);
  const [calculated, setCalculated] = useState<CalculatedValue[]>([]);
  const [layoutMode, setLayoutMode] = useState<PivotChoice["layoutMode"]>("compact");
  const [showGrandTotal, setShowGrandTotal] = useState(true);
  const [showSubtotals, setShowSubtotals] = useState(true);
  if (!isOpen) return null;

  const first = availableFields[0] ?? "";
  const newAxis = (): AxisField => ({ field: first, sortOrder: "asc", dateGrouping: "none" });
  const replace = <T,>(list: T[], i: number, item: T) => list.map((x, j) => (j === i ? item : x));
  const without = <T,>(list: T[], i: number) => list.filter((_, j) => j !== i);

  const axisEntries = (list: AxisField[], set: (next: AxisField[]) => void) =>
    list.map((entry, i) => (
      <div key={i} className="flex items-center gap-[4px]">
        <Select label="Field" value={entry.field} options={fieldOptions(availableFields)} onChange={(field) => set(replace(list, i, { ...entry, field }))} />
        <Select label="Sort" value={entry.sortOrder} options={sorts} onChange={(sortOrder) => set(replace(list, i, { ...entry, sortOrder }))} />
        <Select
          label="Date grouping"
          title="Date grouping"
          value={entry.dateGrouping}
          options={groupings}
          onChange={(dateGrouping) => set(replace(list, i, { ...entry, dateGrouping }))}
        />
        <RemoveButton onClick={() => set(without(list, i))} />
      </div>
    ));

  const setFilterValues = (i: number, next: string[]) => {
    setFilters(replace(filters, i, { ...filters[i], values: next }));
    setFilterTexts(replace(filterTexts, i, next.join(", ")));
  };

  const addValue = () => {
    const taken = new Set([...rows, ...columns].map((a) => a.field));
    const field = availableFields.find((f) => !taken.has(f)) ?? first;
    setValues([...values, { field, aggregation: "sum", showValuesAs: "normal" }]);
  };

  const apply = () => {
    onApply({
      rows,
      columns,
      values,
      filters,
      ...(calculated.length > 0 ? { calculatedValues: calculated } : {}),
      layoutMode,
      showGrandTotal,
      showSubtotals,
    });
  };

  return (
    <ModalFrame title="Create Pivot Table" width={640} onClose={onClose}>
      <Section title="Row Fields" add="Add Row" onAdd={() => setRows([...rows, newAxis()])}>
        {axisEntries(rows, setRows)}
      </Section>
      <Section title="Column Fields" add="Add Column" onAdd={() => setColumns([...columns, newAxis()])}>
        {axisEntries(columns, setColumns)}
      </Section>
      <Section
        title="Filters"
        add="Add Filter"
        onAdd={() => {
          setFilters([...filters, { field: first, values: [] }]);
          setFilterTexts([...filterTexts, ""]);
        }}
      >
        {filters.map((entry, i) => (
          <div key={i} className="flex flex-col gap-[4px]">
            <div className="flex items-center gap-[4px]">
              <Select
                label="Field"
                value={entry.field}
                options={fieldOptions(availableFields)}
                onChange={(field) => {
                  setFilters(replace(filters, i, { field, values: [] }));
                  setFilterTexts(replace(filterTexts, i, ""));
                }}
              />
              <RemoveButton
                onClick={() => {
                  setFilters(without(filters, i));
                  setFilterTexts(without(filterTexts, i));
                }}
              />
              <input
                className={`${controlClass} flex-1`}
                aria-label="Allowed values"
                placeholder="Allowed values, comma-separated"
                value={filterTexts[i] ?? ""}
                onChange={(e) => {
                  const text = e.target.value;
                  const parsed = text.split(",").map((s) => s.trim()).filter((s) => s !== "");
                  setFilters(replace(filters, i, { ...entry, values: parsed }));
                  setFilterTexts(replace(filterTexts, i, text));
                }}
              />
            </div>
            <div className="flex flex-wrap gap-[4px]">
              {(fieldValuesMap[entry.field] ?? []).slice(0, maxChips).map((value) => {
                const on = entry.values.includes(value);
                return (
                  <button
                    key={value}
                    type="button"
                    aria-pressed={on}
                    className={`rounded-full border px-2 text-[11px] ${on ? "border-vg-accent bg-vg-accent text-vg-accent-foreground" : "border-vg-border text-vg-text"}`}
                    onClick={() => setFilterValues(i, on ? entry.values.filter((v) => v !== value) : [...entry.values, value])}
                  >
                    {value}
                  </button>
                );
              })}
            </div>
          </div>
        ))}
      </Section>
      <Section title="Values" add="Add Value" onAdd={addValue}>
        {values.map((entry, i) => (
          <div key={i} className="flex flex-wrap items-center gap-[4px]">
            <Select
              label="Field"
              value={entry.field}
              options={fieldOptions(availableFields)}
              onChange={(field) => setValues(replace(values, i, { ...entry, field, alias: entry.alias ? entry.alias : field }))}
            />
            <input
              className={`${controlClass} w-[110px]`}
              aria-label="Alias"
              placeholder="Alias"
              value={entry.alias ?? ""}
              onChange={(e) => setValues(replace(values, i, { ...entry, alias: e.target.value }))}
            />
            <Select
              label="Aggregation"
              value={entry.aggregation}
              options={aggregations}
              onChange={(aggregation) => setValues(replace(values, i, { ...entry, aggregation }))}
            />
            <Select
              label="Show values as"
              title="Show values as"
              value={entry.showValuesAs}
              options={showModes}
              onChange={(showValuesAs) => setValues(replace(values, i, { ...entry, showValuesAs }))}
            />
            <RemoveButton onClick={() => setValues(without(values, i))} />
            {entry.showValuesAs === "differenceFrom" && (
              <>
                <Select
                  label="Base field"
                  value={entry.baseField ?? first}
                  options={fieldOptions(availableFields)}
                  onChange={(baseField) => setValues(replace(values, i, { ...entry, baseField }))}
                />
                <input
                  className={`${controlClass} w-[110px]`}
                  aria-label="Base item"
                  placeholder="Base item"
                  value={entry.baseItem ?? ""}
                  onChange={(e) => setValues(replace(values, i, { ...entry, baseItem: e.target.value }))}
                />
              </>
            )}
          </div>
        ))}
      </Section>
      <Section
        title="Calculated Fields"
        add="Add Calc"
        onAdd={() => setCalculated([...calculated, { name: `Calc ${calculated.length + 1}`, formula: "" }])}
      >
        {calculated.map((entry, i) => (
          <div key={i} className="flex items-center gap-[4px]">
            <input
              className={`${controlClass} w-[120px]`}
              aria-label="Name"
              placeholder="Name"
              value={entry.name}
              onChange={(e) => setCalculated(replace(calculated, i, { ...entry, name: e.target.value }))}
            />
            <input
              className={`${controlClass} flex-1`}
              aria-label="Formula"
              placeholder="Formula (e.g., Sales/Quantity)"
              value={entry.formula}
              onChange={(e) => setCalculated(replace(calculated, i, { ...entry, formula: e.target.value }))}
            />
            <RemoveButton onClick={() => setCalculated(without(calculated, i))} />
          </div>
        ))}
        <p className="text-[11px] text-vg-text-muted">Use value field names, aliases, or agg_field like sum_Sales in formulas.</p>
      </Section>
      <Section title="Layout & Display">
        <div className="flex items-center gap-[12px] text-[12px] text-vg-text">
          <label className="flex items-center gap-[4px]">
            Layout:
            <Select label="Layout" value={layoutMode} options={layouts} onChange={setLayoutMode} />
          </label>
          <label className="flex items-center gap-[4px]">
            <input type="checkbox" checked={showGrandTotal} onChange={(e) => setShowGrandTotal(e.target.checked)} />
            Grand totals
          </label>
          <label className="flex items-center gap-[4px]">
            <input type="checkbox" checked={showSubtotals} onChange={(e) => setShowSubtotals(e.target.checked)} />
            Subtotals
          </label>
        </div>
      </Section>
      {error && (
        <p role="alert" className="mb-[8px] text-[12px] text-red-500">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" className={buttonClass} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className={primaryButtonClass} onClick={apply}>
          Create Pivot Table
        </button>
      </div>
    </ModalFrame>
  );
}

type Catalog = { fields: string[]; values: Record<string, string[]> };

// The dialog as the root shows it: the fields come from the active sheet, and applying builds the pivot.
export function PivotTableDialogRoot({ onClose }: { onClose: () => void }) {
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    act("pivotFieldCatalog")
      .then((answer) => setCatalog(answer as Catalog))
      .catch(() => setCatalog({ fields: [], values: {} }));
  }, []);

  const apply = async (choice: PivotChoice) => {
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      const answer = (await act("createPivotTable", choice)) as { ok?: boolean; error?: string };
      if (answer?.error) {
        setError(answer.error);
        return;
      }
      await act("setDirty", { dirty: true });
      onClose();
    } finally {
      setBusy(false);
    }
  };

  if (!catalog) return null;
  return (
    <PivotTableDialog
      isOpen
      onClose={onClose}
      onApply={(choice) => void apply(choice).catch(() => {})}
      availableFields={catalog.fields}
      fieldValuesMap={catalog.values}
      error={error}
    />
  );
}
