// Data Validation: builds a rule for the selection's first range on three tabs (criteria, input message,
// error alert), tries a test text against it, applies it to the active sheet and lists the sheet's rules
// with a remove button each. The core makes the rule from the fields and answers everything shown from it.
import { useEffect, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";
import {
  afterApply,
  changeField,
  initialFields,
  operatorLabels,
  styleInfo,
  typeLabels,
  type ValidationFields,
} from "./validationFields";

type RuleLine = { sign: string; range: string; summary: string };
type DialogView = {
  header: string;
  canApply: boolean;
  test: "PASS" | "FAIL" | null;
  hasOperator: boolean;
  twoValues: boolean;
  rules: RuleLine[];
};

type Tab = "criteria" | "input" | "error";

const inputClass =
  "mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent";
const labelClass = "mb-[10px] block text-[12px] text-vg-text-muted";

export function DataValidationDialog({ onClose }: { onClose: () => void }) {
  const [fields, setFields] = useState<ValidationFields>(initialFields);
  const [tab, setTab] = useState<Tab>("criteria");
  const [view, setView] = useState<DialogView | null>(null);
  // The rule list and the target range follow the workbook.
  const paintKey = useMirror((s) => s.workbook?.paintKey);
  const selection = useMirror((s) => s.workbook?.selection);

  useEffect(() => {
    let live = true;
    act("validationDialog", { fields })
      .then((answer) => live && setView(answer as DialogView))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [fields, paintKey, selection]);

  const set = <K extends keyof ValidationFields>(name: K, value: ValidationFields[K]) =>
    setFields((f) => changeField(f, name, value));

  const apply = async () => {
    const answer = (await act("applyValidationDialogRule", { fields })) as { ok?: boolean } | undefined;
    if (answer?.ok) setFields(afterApply);
  };
  const remove = (index: number) => {
    act("removeValidationDialogRule", { index }).catch(() => {});
  };

  const isDate = fields.type === "date";
  const twoValues = view?.twoValues ?? false;
  const style = styleInfo.find((s) => s.key === fields.errorStyle) ?? styleInfo[0];

  const textInput = (label: string, name: keyof ValidationFields, placeholder?: string, type = "text") => (
    <label className={labelClass}>
      {label}
      <input
        type={type}
        aria-label={label}
        className={inputClass}
        value={fields[name] as string}
        placeholder={placeholder}
        onChange={(e) => set(name, e.target.value as never)}
      />
    </label>
  );
  const textArea = (label: string, name: keyof ValidationFields, placeholder: string) => (
    <label className={labelClass}>
      {label}
      <textarea
        aria-label={label}
        rows={3}
        className={inputClass}
        value={fields[name] as string}
        placeholder={placeholder}
        onChange={(e) => set(name, e.target.value as never)}
      />
    </label>
  );
  const check = (label: string, name: "allowBlank" | "showDropdown") => (
    <label className="mb-[6px] flex items-center gap-2 text-[12px] text-vg-text">
      <input type="checkbox" checked={fields[name]} onChange={(e) => set(name, e.target.checked)} />
      {label}
    </label>
  );

  return (
    <ModalFrame title="Data Validation" width={520} onClose={onClose} closeOnBackdrop>
      <div className="mb-[10px] text-[12px] text-vg-text-muted" data-testid="validation-range">
        {view?.header ?? "Range: "}
      </div>
      <div role="tablist" className="mb-[12px] flex gap-1 border-b border-vg-border">
        {(
          [
            ["criteria", "Criteria"],
            ["input", "Input Message"],
            ["error", "Error Alert"],
          ] as [Tab, string][]
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`px-3 py-1 text-[12px] ${tab === key ? "border-b-2 border-vg-accent text-vg-text" : "text-vg-text-muted"}`}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === "criteria" && (
        <div>
          <label className={labelClass}>
            Validation Type
            <select aria-label="Validation Type" className={inputClass} value={fields.type} onChange={(e) => set("type", e.target.value)}>
              {typeLabels.map(([key, label]) => (
                <option key={key} value={key}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          {view?.hasOperator && (
            <label className={labelClass}>
              Condition
              <select aria-label="Condition" className={inputClass} value={fields.operator} onChange={(e) => set("operator", e.target.value)}>
                {operatorLabels.map(([key, label, dateLabel]) => (
                  <option key={key} value={key}>
                    {isDate ? dateLabel : label}
                  </option>
                ))}
              </select>
            </label>
          )}
          {fields.type === "list" && textArea("Items (comma-separated)", "value1", "Option 1, Option 2, Option 3")}
          {fields.type === "custom" && (
            <>
              {textInput("Formula (use VALUE to reference cell)", "value1", "VALUE>0, LEN(VALUE)>3, MOD(VALUE,2)=0")}
              <p className="-mt-[6px] mb-[10px] text-[11px] text-vg-text-muted">
                Supported: VALUE, LEN(VALUE), MOD(VALUE,n), ABS(VALUE), INT(VALUE), comparisons (&gt;, &lt;, =, !=, &lt;&gt;)
              </p>
            </>
          )}
          {view?.hasOperator && (
            <div className="flex gap-2">
              <div className="flex-1">
                {isDate
                  ? textInput(twoValues ? "Start Date" : "Date", "value1", undefined, "date")
                  : textInput(twoValues ? "Minimum" : "Value", "value1", "0")}
              </div>
              {twoValues && (
                <div className="flex-1">
                  {isDate ? textInput("End Date", "value2", undefined, "date") : textInput("Maximum", "value2", "100")}
                </div>
              )}
            </div>
          )}
          {check("Allow blank", "allowBlank")}
          {fields.type === "list" && check("Show dropdown in cell", "showDropdown")}
          <div className="mt-[10px] flex items-end gap-2">
            <div className="flex-1">{textInput("Test Validation", "testText", "Enter test value...")}</div>
            {view?.test && (
              <span
                data-testid="validation-test-result"
                className="mb-[12px] rounded px-2 py-[2px] text-[12px] font-semibold"
                style={{ color: "#fff", background: view.test === "PASS" ? "#16a34a" : "#ef4444" }}
              >
                {view.test}
              </span>
            )}
          </div>
        </div>
      )}

      {tab === "input" && (
        <div>
          <p className="mb-[10px] text-[12px] text-vg-text-muted">
            Show a message when the cell is selected, helping users understand what to enter.
          </p>
          {textInput("Title", "inputTitle", "e.g., Department")}
          {textArea("Message", "inputMessage", "e.g., Select your department from the dropdown list")}
          <div className="text-[12px] text-vg-text-muted">Preview</div>
          <div className="mt-[4px] rounded border border-vg-border bg-vg-bg p-[8px] text-[12px]">
            <div className="font-bold">{fields.inputTitle}</div>
            <div>{fields.inputMessage}</div>
          </div>
        </div>
      )}

      {tab === "error" && (
        <div>
          <div className="mb-[4px] text-[12px] text-vg-text-muted">Style</div>
          <div className="mb-[4px] flex gap-2">
            {styleInfo.map((s) => (
              <button
                key={s.key}
                type="button"
                aria-pressed={fields.errorStyle === s.key}
                className={fields.errorStyle === s.key ? primaryButtonClass : buttonClass}
                onClick={() => set("errorStyle", s.key)}
              >
                {s.label}
              </button>
            ))}
          </div>
          <p className="mb-[10px] text-[11px] text-vg-text-muted">{style.description}</p>
          {textInput("Error Title", "errorTitle", "e.g., Invalid Entry")}
          {textArea("Error Message", "errorMessage", "e.g., Please enter a valid value")}
          <div className="text-[12px] text-vg-text-muted">Preview</div>
          <div
            className="mt-[4px] flex gap-2 rounded border p-[8px] text-[12px]"
            style={{ borderColor: style.color, color: style.color }}
          >
            <span>{style.sign}</span>
            <div>
              <div className="font-bold">{fields.errorTitle}</div>
              <div>{fields.errorMessage}</div>
            </div>
          </div>
        </div>
      )}

      <div className="mt-[14px] flex justify-end gap-2">
        <button type="button" className={buttonClass} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className={primaryButtonClass} disabled={!view?.canApply} onClick={() => void apply()}>
          Apply Validation Rule
        </button>
      </div>

      {view && view.rules.length > 0 && (
        <div className="mt-[14px] border-t border-vg-border pt-[10px]" data-testid="validation-rules">
          <div className="mb-[6px] text-[12px] font-semibold">Active Rules ({view.rules.length})</div>
          {view.rules.map((rule, i) => (
            <div key={i} className="flex items-center gap-2 py-[2px] text-[12px]" data-testid="validation-rule">
              <span>{rule.sign}</span>
              <span className="font-mono">{rule.range}</span>
              <span className="flex-1 truncate text-vg-text-muted">{rule.summary}</span>
              <button
                type="button"
                title="Remove rule"
                aria-label="Remove rule"
                className="rounded px-1 text-vg-text-muted hover:bg-vg-bg-tertiary hover:text-vg-text"
                onClick={() => remove(i)}
              >
                x
              </button>
            </div>
          ))}
        </div>
      )}
    </ModalFrame>
  );
}
