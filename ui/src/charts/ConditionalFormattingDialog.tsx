// Conditional Formatting: lists the active sheet's rules with a delete button each and adds rules of the
// eleven offered types for a typed range. The core gives the fields at opening, the offered types and
// presets, whether the range text is a range, and builds and stores the rule; the page keeps the fields.
import { useEffect, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import { useDialogFocusTrap } from "../views/dialogs/useDialogFocusTrap";
import { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";
import { Plus, Trash2, X } from "../views/icons";

type Fields = {
  type: string;
  range: string;
  value1: string;
  value2: string;
  preset: number;
  min: string;
  mid: string;
  max: string;
  threeColors: boolean;
  barColor: string;
};
type RuleLine = { id: string | null; text: string };
type Group = { label: string; types: { type: string; text: string }[] };
type Preset = { text: string; style: { bgColor?: string; textColor?: string; bold?: boolean } };
type Start = { fields: Fields; groups: Group[]; presets: Preset[]; rules: RuleLine[]; canAdd: boolean };

const inputClass =
  "mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent";
const labelClass = "mb-[10px] block text-[12px] text-vg-text-muted";

export default function ConditionalFormattingDialog({ onClose }: { onClose: () => void }) {
  const { ref, dialogProps } = useDialogFocusTrap(true);
  const [start, setStart] = useState<Start | null>(null);
  const [fields, setFields] = useState<Fields | null>(null);
  const [rules, setRules] = useState<RuleLine[]>([]);
  const [canAdd, setCanAdd] = useState(false);
  // The rule list follows the workbook (another sheet, rules added elsewhere).
  const paintKey = useMirror((s) => s.workbook?.paintKey);

  useEffect(() => {
    let live = true;
    act("cfDialogStart")
      .then((answer) => {
        if (!live || !answer) return;
        const s = answer as Start;
        setStart(s);
        setFields(s.fields);
        setRules(s.rules);
        setCanAdd(s.canAdd);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const range = fields?.range;
  useEffect(() => {
    if (range === undefined) return;
    let live = true;
    act("cfDialogView", { range })
      .then((answer) => {
        if (!live || !answer) return;
        const view = answer as { rules: RuleLine[]; canAdd: boolean };
        setRules(view.rules);
        setCanAdd(view.canAdd);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [range, paintKey]);

  const set = <K extends keyof Fields>(name: K, value: Fields[K]) => setFields((f) => (f ? { ...f, [name]: value } : f));

  const add = async () => {
    if (!fields) return;
    const answer = (await act("cfDialogAddRule", { fields })) as { rules?: RuleLine[] } | undefined;
    if (answer?.rules) setRules(answer.rules);
  };
  const remove = async (id: string | null) => {
    if (id === null) return;
    const answer = (await act("cfDialogDeleteRule", { id })) as { rules?: RuleLine[] } | undefined;
    if (answer?.rules) setRules(answer.rules);
  };

  const type = fields?.type ?? "greaterThan";
  const decoration = type === "colorScale" || type === "dataBar";
  const twoValues = type === "between" || type === "notBetween";

  const colorPicker = (label: string, name: "min" | "mid" | "max" | "barColor") => (
    <label className="flex flex-col items-start gap-[4px] text-[12px] text-vg-text-muted">
      {label}
      <input
        type="color"
        aria-label={label}
        className="h-[28px] w-[48px] cursor-pointer rounded border border-vg-border bg-vg-bg"
        value={fields?.[name] ?? "#000000"}
        onChange={(e) => set(name, e.target.value)}
      />
    </label>
  );

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50" data-testid="modal-backdrop">
      <div
        ref={ref}
        {...dialogProps}
        aria-label="Conditional Formatting"
        style={{ width: 480 }}
        className="max-h-[80vh] overflow-auto rounded-[8px] border border-vg-border bg-vg-surface text-vg-text shadow-xl"
      >
        <div className="flex items-center justify-between border-b border-vg-border px-[16px] py-[10px]">
          <h2 className="text-[14px] font-semibold">Conditional Formatting</h2>
          <button
            type="button"
            aria-label="Close dialog"
            className="rounded p-1 text-vg-text-muted hover:bg-vg-bg-tertiary hover:text-vg-text"
            onClick={onClose}
          >
            <X size={16} />
          </button>
        </div>
        <div className="p-[16px]">
          {rules.length > 0 && (
            <div className="mb-[14px]" data-testid="cf-rules">
              <div className="mb-[6px] text-[12px] font-semibold">Active Rules</div>
              <div className="max-h-[120px] overflow-auto rounded border border-vg-border">
                {rules.map((rule, i) => (
                  <div key={i} className="flex items-center gap-2 px-[8px] py-[3px] text-[12px]" data-testid="cf-rule">
                    <span className="flex-1 truncate font-mono">{rule.text}</span>
                    <button
                      type="button"
                      title="Delete rule"
                      aria-label="Delete rule"
                      className="rounded p-[2px] text-vg-text-muted hover:bg-vg-bg-tertiary hover:text-vg-text"
                      onClick={() => void remove(rule.id)}
                    >
                      <Trash2 size={14} />
                    </button>
                  </div>
                ))}
              </div>
            </div>
          )}

          <div className="mb-[10px] flex items-center gap-[6px] text-[12px] font-semibold">
            <Plus size={14} />
            Add New Rule
          </div>
          <label className={labelClass}>
            Apply to Range
            <input
              type="text"
              aria-label="Apply to Range"
              className={inputClass}
              placeholder="A1:A100"
              value={fields?.range ?? ""}
              onChange={(e) => set("range", e.target.value)}
            />
          </label>
          <label className={labelClass}>
            Rule Type
            <select aria-label="Rule Type" className={inputClass} value={type} onChange={(e) => set("type", e.target.value)}>
              {(start?.groups ?? []).map((group) => (
                <optgroup key={group.label} label={group.label}>
                  {group.types.map((t) => (
                    <option key={t.type} value={t.type}>
                      {t.text}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
          </label>

          {!decoration && (
            <div className="flex gap-2">
              <label className={`${labelClass} flex-1`}>
                {twoValues ? "Min Value" : "Value"}
                <input
                  type="text"
                  aria-label={twoValues ? "Min Value" : "Value"}
                  className={inputClass}
                  placeholder="0"
                  value={fields?.value1 ?? ""}
                  onChange={(e) => set("value1", e.target.value)}
                />
              </label>
              {twoValues && (
                <label className={`${labelClass} flex-1`}>
                  Max Value
                  <input
                    type="text"
                    aria-label="Max Value"
                    className={inputClass}
                    placeholder="100"
                    value={fields?.value2 ?? ""}
                    onChange={(e) => set("value2", e.target.value)}
                  />
                </label>
              )}
            </div>
          )}

          {!decoration && (
            <div className="mb-[10px]">
              <div className="mb-[4px] text-[12px] text-vg-text-muted">Format Style</div>
              <div className="grid grid-cols-3 gap-[6px]">
                {(start?.presets ?? []).map((preset, i) => {
                  const chosen = fields?.preset === i;
                  return (
                    <button
                      key={preset.text}
                      type="button"
                      aria-pressed={chosen}
                      className="rounded px-2 py-[5px] text-[12px]"
                      style={{
                        background: preset.style.bgColor ?? "transparent",
                        color: preset.style.textColor,
                        fontWeight: preset.style.bold ? 700 : undefined,
                        border: chosen ? "2px solid var(--vg-accent)" : "1px solid var(--vg-border)",
                      }}
                      onClick={() => set("preset", i)}
                    >
                      {preset.text}
                    </button>
                  );
                })}
              </div>
            </div>
          )}

          {type === "colorScale" && (
            <div className="mb-[10px]">
              <div className="mb-[4px] text-[12px] text-vg-text-muted">Scale Type</div>
              <div className="mb-[8px] flex gap-2">
                {(
                  [
                    [false, "2-Color"],
                    [true, "3-Color"],
                  ] as [boolean, string][]
                ).map(([three, label]) => (
                  <button
                    key={label}
                    type="button"
                    aria-pressed={fields?.threeColors === three}
                    className={fields?.threeColors === three ? primaryButtonClass : buttonClass}
                    onClick={() => set("threeColors", three)}
                  >
                    {label}
                  </button>
                ))}
              </div>
              <div className="flex gap-[16px]">
                {colorPicker("Min", "min")}
                {fields?.threeColors && colorPicker("Mid", "mid")}
                {colorPicker("Max", "max")}
              </div>
            </div>
          )}

          {type === "dataBar" && <div className="mb-[10px]">{colorPicker("Bar Color", "barColor")}</div>}

          <div className="mt-[14px] flex justify-end gap-2">
            <button type="button" className={buttonClass} onClick={onClose}>
              Close
            </button>
            <button type="button" className={primaryButtonClass} disabled={!canAdd} onClick={() => void add()}>
              Add Rule
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
