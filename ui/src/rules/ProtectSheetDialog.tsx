// Protect Sheet: protects the active sheet with an optional password and the eleven permissions, or, while
// the sheet is protected, unprotects it (with its password when it has one). The core builds the record,
// hashes the password off its main thread and checks it; the dialog shows its answers.
import { useEffect, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";

type DialogState = {
  mode: "protect" | "unprotect";
  title: string;
  text: string;
  hasPassword: boolean;
  flags: Record<string, boolean>;
};

// The permission flags in their order, with their labels (the first two begin with a blank).
export const permissionLabels: [string, string][] = [
  ["allowSelectLocked", " Select locked cells"],
  ["allowSelectUnlocked", " Select unlocked cells"],
  ["allowFormatCells", "Format cells"],
  ["allowFormatColumns", "Format columns"],
  ["allowFormatRows", "Format rows"],
  ["allowInsertColumns", "Insert columns"],
  ["allowInsertRows", "Insert rows"],
  ["allowDeleteColumns", "Delete columns"],
  ["allowDeleteRows", "Delete rows"],
  ["allowSort", "Sort"],
  ["allowFilter", "Use AutoFilter"],
];

const inputClass =
  "mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent";
const labelClass = "mb-[10px] block text-[12px] text-vg-text-muted";

export function ProtectSheetDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<DialogState | null>(null);
  const [flags, setFlags] = useState<Record<string, boolean>>({});
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [unprotectPassword, setUnprotectPassword] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const sheetId = useMirror((s) => s.workbook?.activeSheetId);
  const isProtected = useMirror((s) => s.workbook?.sheet.protected);

  // The mode follows the active sheet; the check boxes start from its record when the dialog opens.
  useEffect(() => {
    let live = true;
    act("protectSheetDialog")
      .then((answer) => {
        if (!live) return;
        const next = answer as DialogState;
        setState(next);
        setFlags((now) => (Object.keys(now).length === 0 ? next.flags : now));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [sheetId, isProtected]);

  const protect = async () => {
    setBusy(true);
    try {
      const answer = (await act("protectSheetFromDialog", { password, confirm, flags })) as { ok?: boolean; error?: string };
      if (answer.error) setError(answer.error);
      else if (answer.ok) onClose();
    } finally {
      setBusy(false);
    }
  };
  const unprotect = async () => {
    setBusy(true);
    try {
      const answer = (await act("unprotectSheetFromDialog", { password: unprotectPassword })) as { ok?: boolean; error?: string };
      if (answer.error) setError(answer.error);
      else if (answer.ok) onClose();
    } finally {
      setBusy(false);
    }
  };

  const masked = (label: string, value: string, change: (text: string) => void, placeholder?: string) => (
    <label className={labelClass}>
      {label}
      <input
        type="password"
        aria-label={label}
        className={inputClass}
        value={value}
        placeholder={placeholder}
        onChange={(e) => {
          change(e.target.value);
          setError("");
        }}
      />
    </label>
  );

  // The mirror knows the mode before the core's answer arrives, so the title never flickers.
  const title = state?.title ?? (isProtected ? "Unprotect Sheet" : "Protect Sheet");
  return (
    <ModalFrame title={title} width={420} onClose={onClose} closeOnBackdrop>
      {state && <p className="mb-[12px] text-[12px] text-vg-text">{state.text}</p>}
      {state?.mode === "protect" && (
        <>
          {masked("Password (optional)", password, setPassword, "Leave empty for no password")}
          {masked("Confirm Password", confirm, setConfirm)}
          <div className="mb-[6px] text-[12px] text-vg-text-muted">Allow users to:</div>
          <div className="mb-[10px] grid grid-cols-2 gap-x-3">
            {permissionLabels.map(([key, label]) => (
              <label key={key} className="flex items-center gap-2 py-[2px] text-[12px] text-vg-text" style={{ whiteSpace: "pre" }}>
                <input
                  type="checkbox"
                  aria-label={label.trim()}
                  checked={flags[key] === true}
                  onChange={(e) => setFlags({ ...flags, [key]: e.target.checked })}
                />
                {label}
              </label>
            ))}
          </div>
        </>
      )}
      {state?.mode === "unprotect" && state.hasPassword && masked("Password", unprotectPassword, setUnprotectPassword)}
      {error && (
        <div role="alert" className="mb-[10px] text-[12px]" style={{ color: "#ef4444" }}>
          {error}
        </div>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" className={buttonClass} onClick={onClose}>
          Cancel
        </button>
        {state?.mode === "protect" && (
          <button type="button" className={primaryButtonClass} disabled={busy} aria-busy={busy} onClick={() => void protect()}>
            {busy ? "Protecting..." : "Protect Sheet"}
          </button>
        )}
        {state?.mode === "unprotect" && (
          <button
            type="button"
            className="rounded px-3 py-1 text-[13px] text-white disabled:opacity-50"
            style={{ background: "#dc2626" }}
            disabled={busy}
            onClick={() => void unprotect()}
          >
            Unprotect
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
