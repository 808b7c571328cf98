// "Named Ranges": every name of the workbook in a searchable table, and a form that adds a range or
// function name or edits one. The core checks the form and answers the first failed check's message;
// the table is read again whenever the workbook changes.
import { useCallback, useEffect, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";
import { useConfirmDialog } from "../views/dialogs/useConfirmDialog";
import { send } from "../views/grid/inOrder";

export type NameRow = {
  name: string;
  kind: "range" | "function";
  rangeText: string;
  formula: string;
  comment: string;
  sheetId: string;
  sheetName: string;
};

type Form = {
  mode: "add" | "edit";
  sheetId: string;
  name: string;
  rangeText: string;
  kind: "range" | "function";
  formula: string;
  comment: string;
};

const emptyForm: Form = { mode: "add", sheetId: "", name: "", rangeText: "", kind: "range", formula: "", comment: "" };

const inputClass =
  "mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent read-only:opacity-60";
const cellClass = "border-b border-vg-border px-[6px] py-[4px] text-left align-top";

function TextField(props: {
  label: string;
  value: string;
  placeholder: string;
  readOnly?: boolean;
  onChange: (text: string) => void;
}) {
  return (
    <label className="mb-[8px] block text-[12px] text-vg-text-muted">
      {props.label}
      <input
        type="text"
        aria-label={props.label}
        className={inputClass}
        value={props.value}
        placeholder={props.placeholder}
        readOnly={props.readOnly}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </label>
  );
}

export default function NamedRangesDialog({ onClose }: { onClose: () => void }) {
  const workbook = useMirror((m) => m.workbook);
  const [search, setSearch] = useState("");
  const [rows, setRows] = useState<NameRow[]>([]);
  const [anyNames, setAnyNames] = useState(false);
  const [form, setForm] = useState<Form | null>(null);
  const [error, setError] = useState("");
  const { modal, showConfirm } = useConfirmDialog();

  const reload = useCallback(() => {
    act("namedRangeRows", { search })
      .then((answer) => {
        const { rows: list, any } = answer as { rows: NameRow[]; any: boolean };
        setRows(list);
        setAnyNames(any);
      })
      .catch(() => {});
  }, [search]);
  useEffect(reload, [reload, workbook]);

  const closeForm = () => {
    setForm(null);
    setError("");
  };
  const change = (part: Partial<Form>) => setForm((f) => (f ? { ...f, ...part } : f));

  const submit = async () => {
    if (!form) return;
    const params = {
      name: form.name,
      rangeText: form.rangeText,
      kind: form.kind,
      formula: form.formula,
      comment: form.comment,
      sheetId: form.sheetId,
    };
    const answer = (await send(form.mode === "add" ? "addNamedRangeFromDialog" : "saveNamedRangeFromDialog", params)) as
      | { error?: string }
      | undefined;
    if (!answer) return;
    if (answer.error) {
      setError(answer.error);
      return;
    }
    await send("setDirty", { dirty: true });
    closeForm();
    reload();
  };

  const remove = async (row: NameRow) => {
    const yes = await showConfirm(`Permanently delete named range "${row.name}"? This cannot be undone.`, {
      title: "Delete Named Range",
      confirmLabel: "Delete",
      destructive: true,
    });
    if (!yes) return;
    await send("removeNamedRange", { name: row.name, sheetId: row.sheetId });
    await send("setDirty", { dirty: true });
    if (form?.mode === "edit" && form.name === row.name && form.sheetId === row.sheetId) closeForm();
    reload();
  };

  return (
    <ModalFrame title="Named Ranges" width={580} onClose={onClose} closeOnBackdrop>
      <div className="mb-[10px] flex items-center gap-[8px]">
        <input
          type="search"
          aria-label="Search named ranges"
          placeholder="Search named ranges..."
          className="h-[28px] flex-1 rounded border border-vg-border bg-vg-bg px-2 text-[13px] text-vg-text outline-none focus:border-vg-accent"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button
          type="button"
          className={primaryButtonClass}
          onClick={() => {
            setForm({ ...emptyForm });
            setError("");
          }}
        >
          + New
        </button>
      </div>
      <div className="max-h-[240px] overflow-auto">
        {rows.length === 0 ? (
          <p className="py-[16px] text-center text-[12px] text-vg-text-muted" data-testid="named-ranges-empty">
            {anyNames ? "No matches" : "No named ranges defined"}
          </p>
        ) : (
          <table className="w-full border-collapse text-[12px]" data-testid="named-ranges-table">
            <thead>
              <tr className="text-vg-text-muted">
                {["Name", "Type", "Definition", "Sheet", "Comment", "Actions"].map((h) => (
                  <th key={h} className={`${cellClass} font-medium`}>
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={`${row.sheetId}/${row.name}`} data-testid="named-range-row">
                  <td className={`${cellClass} font-medium`}>{row.name}</td>
                  <td className={cellClass}>{row.kind === "function" ? "Function" : "Range"}</td>
                  <td className={`${cellClass} font-mono`}>{row.kind === "function" ? row.formula : row.rangeText}</td>
                  <td className={cellClass}>{row.sheetName}</td>
                  <td className={cellClass}>{row.comment}</td>
                  <td className={`${cellClass} whitespace-nowrap`}>
                    <button
                      type="button"
                      className="mr-[6px] text-vg-accent hover:underline"
                      onClick={() => {
                        setForm({
                          mode: "edit",
                          sheetId: row.sheetId,
                          name: row.name,
                          rangeText: row.rangeText,
                          kind: row.kind,
                          formula: row.formula,
                          comment: row.comment,
                        });
                        setError("");
                      }}
                    >
                      Edit
                    </button>
                    <button
                      type="button"
                      title="Delete"
                      className="text-red-500 hover:underline"
                      onClick={() => void remove(row)}
                    >
                      Del
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      {form && (
        <div className="mt-[12px] rounded border border-vg-border p-[12px]" data-testid="named-range-form">
          <h3 className="mb-[8px] text-[13px] font-semibold">
            {form.mode === "add" ? "New Named Range" : `Edit: ${form.name}`}
          </h3>
          <div className="mb-[8px] flex gap-[6px]" role="group" aria-label="Kind">
            {(["range", "function"] as const).map((kind) => (
              <button
                key={kind}
                type="button"
                aria-pressed={form.kind === kind}
                className={form.kind === kind ? primaryButtonClass : buttonClass}
                onClick={() => change({ kind })}
              >
                {kind === "range" ? "Range" : "Function"}
              </button>
            ))}
          </div>
          <TextField
            label="Name"
            value={form.name}
            placeholder="e.g. Sales"
            readOnly={form.mode === "edit"}
            onChange={(name) => change({ name })}
          />
          {form.kind === "range" ? (
            <TextField
              label="Range"
              value={form.rangeText}
              placeholder="e.g. A1:D10"
              onChange={(rangeText) => change({ rangeText })}
            />
          ) : (
            <TextField
              label="Formula"
              value={form.formula}
              placeholder="=LAMBDA(x, x*2)"
              onChange={(formula) => change({ formula })}
            />
          )}
          <TextField
            label="Comment"
            value={form.comment}
            placeholder="Optional description"
            onChange={(comment) => change({ comment })}
          />
          {error && (
            <p className="mb-[8px] text-[12px] text-red-500" role="alert">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-[8px]">
            <button type="button" className={buttonClass} onClick={closeForm}>
              Cancel
            </button>
            <button type="button" className={primaryButtonClass} onClick={() => void submit()}>
              {form.mode === "add" ? "Add" : "Save"}
            </button>
          </div>
        </div>
      )}
      {modal}
    </ModalFrame>
  );
}
