// The Updates dialog: checks the update feed when asked, offers the release it finds and installs it (the
// program then restarts). The host's error texts are never shown: a failed check or install has one
// message each. Closing does not cancel a running check or install.
import { useState } from "react";
import { act } from "./actions";
import { useMirror } from "./mirror";
import { invokeCommand } from "./shell";
import { Download, RotateCcw, X } from "../views/icons";
import { useDialogFocusTrap } from "../views/dialogs/useDialogFocusTrap";

// The offered version, or "" when there is none (also outside the program); a failure is passed on.
export async function queryUpdateVersion(): Promise<string> {
  const answer = await invokeCommand("check_for_updates");
  return typeof answer === "string" ? answer : "";
}

// Finishes when the install command answers; a failure is passed on.
export async function startUpdateInstall(): Promise<void> {
  await invokeCommand("install_update");
}

type Busy = "check" | "install" | null;
type Status = { kind: "ready" | "ok" | "err"; text: string } | null;

const primary = "flex items-center gap-1 rounded-[6px] px-3 py-1 text-[12px] bg-vg-accent text-vg-accent-foreground disabled:opacity-60";
const secondary = "flex items-center gap-1 rounded-[6px] border border-vg-border bg-transparent px-3 py-1 text-[12px] disabled:opacity-60";

export default function UpdatesDialog({ onClose }: { onClose: () => void }) {
  const { ref, dialogProps } = useDialogFocusTrap(true);
  const autoCheck = useMirror((s) => s.app?.settings?.autoCheckUpdates !== false);
  const [busy, setBusy] = useState<Busy>(null);
  const [status, setStatus] = useState<Status>(null);

  const check = async () => {
    setBusy("check");
    setStatus(null);
    try {
      const version = await queryUpdateVersion();
      setStatus(
        version
          ? { kind: "ready", text: `Version ${version} is ready to install.` }
          : { kind: "ok", text: "You're on the latest version." },
      );
    } catch {
      setStatus({ kind: "err", text: "Updates aren't reachable right now. Vellumgrid keeps working." });
    } finally {
      setBusy(null);
    }
  };

  const install = async () => {
    setBusy("install");
    try {
      await startUpdateInstall();
      setStatus({ kind: "ok", text: "Update installed. Restarting…" });
    } catch {
      setStatus({ kind: "err", text: "Couldn't install the update. Try again in a moment." });
    } finally {
      setBusy(null);
    }
  };

  const tint =
    status?.kind === "err"
      ? { background: "rgba(239,68,68,0.12)", border: "1px solid rgba(239,68,68,0.35)" }
      : { background: "color-mix(in srgb, var(--vg-accent) 14%, transparent)", border: "1px solid var(--vg-border)" };

  return (
    <div
      data-testid="updates-backdrop"
      style={{ position: "fixed", inset: 0, zIndex: 120, background: "rgba(0,0,0,0.55)", backdropFilter: "blur(2px)" }}
      className="flex items-center justify-center"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div
        ref={ref}
        {...dialogProps}
        aria-label="Updates"
        className="text-vg-text"
        style={{
          width: "calc(100% - 32px)",
          maxWidth: 460,
          margin: 16,
          maxHeight: "88vh",
          overflowY: "auto",
          borderRadius: 16,
          background: "var(--vg-bg-secondary)",
          border: "1px solid var(--vg-border)",
          padding: 16,
        }}
      >
        <div className="mb-3 flex items-center justify-between">
          <h2 className="text-[15px] font-semibold">Updates</h2>
          <button type="button" aria-label="Close" className="rounded p-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
            <X size={14} />
          </button>
        </div>
        <section>
          <h3 className="mb-2 text-[11px] font-semibold uppercase tracking-wide text-vg-text-secondary">Updates</h3>
          <div className="flex gap-2">
            <button type="button" className={secondary} disabled={busy !== null} onClick={() => void check()}>
              <RotateCcw size={13} />
              {busy === "check" ? "Checking…" : "Check for updates"}
            </button>
            {status?.kind === "ready" && (
              <button type="button" className={primary} disabled={busy !== null} onClick={() => void install()}>
                <Download size={13} />
                {busy === "install" ? "Installing…" : "Install & restart"}
              </button>
            )}
          </div>
          {status && (
            <div
              role={status.kind === "err" ? "alert" : "status"}
              className="mt-3 rounded-[8px] px-3 py-2 text-[12px]"
              style={tint}
            >
              {status.text}
            </div>
          )}
          <label className="mt-3 flex items-center gap-2 text-[12px]">
            <input
              type="checkbox"
              checked={autoCheck}
              onChange={(e) => void act("updateSettings", { settings: { autoCheckUpdates: e.target.checked } })}
            />
            Check for updates automatically on launch
          </label>
        </section>
        <div className="mt-4 flex justify-end">
          <button type="button" className={primary} onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
