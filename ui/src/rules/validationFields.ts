// The Data Validation dialog's own fields and how a change moves them. The rule they make, the test
// verdict and the rule list come from the core (`validationDialog`).
export type ValidationFields = {
  type: string;
  operator: string;
  value1: string;
  value2: string;
  errorTitle: string;
  errorMessage: string;
  inputTitle: string;
  inputMessage: string;
  allowBlank: boolean;
  showDropdown: boolean;
  errorStyle: string;
  testText: string;
};

export const initialFields: ValidationFields = {
  type: "list",
  operator: "between",
  value1: "",
  value2: "",
  errorTitle: "",
  errorMessage: "",
  inputTitle: "",
  inputMessage: "",
  allowBlank: true,
  showDropdown: true,
  errorStyle: "stop",
  testText: "",
};

// One field changed; a new type starts its condition over at "between".
export function changeField<K extends keyof ValidationFields>(
  fields: ValidationFields,
  name: K,
  value: ValidationFields[K],
): ValidationFields {
  const next = { ...fields, [name]: value };
  if (name === "type") next.operator = "between";
  return next;
}

// What applying a rule empties; type, condition, check boxes, style and tab stay.
export function afterApply(fields: ValidationFields): ValidationFields {
  return {
    ...fields,
    value1: "",
    value2: "",
    errorTitle: "",
    errorMessage: "",
    inputTitle: "",
    inputMessage: "",
    testText: "",
  };
}

export const typeLabels: [string, string][] = [
  ["list", "List of Items"],
  ["number", "Number"],
  ["integer", "Whole Number"],
  ["date", "Date"],
  ["textLength", "Text Length"],
  ["custom", "Custom Formula"],
];

// Key, label for the other types, label for dates.
export const operatorLabels: [string, string, string][] = [
  ["between", "Between", "Between"],
  ["notBetween", "Not Between", "Not Between"],
  ["equal", "Equal To", "On"],
  ["notEqual", "Not Equal To", "Not On"],
  ["greaterThan", "Greater Than", "After"],
  ["lessThan", "Less Than", "Before"],
  ["greaterOrEqual", "Greater or Equal", "On or After"],
  ["lessOrEqual", "Less or Equal", "On or Before"],
];

export const styleInfo: { key: string; label: string; description: string; sign: string; color: string }[] = [
  { key: "stop", label: "Stop", description: "Prevents invalid entry (shows error)", sign: "⛔", color: "#ef4444" },
  { key: "warning", label: "Warning", description: "Warns but allows the entry", sign: "⚠", color: "#eab308" },
  { key: "info", label: "Information", description: "Shows info message, allows entry", sign: "ℹ", color: "#3b82f6" },
];
