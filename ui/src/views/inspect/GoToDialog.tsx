// "Go To Cell": moves the active cell to a typed reference ("b5", "AA10"); the core checks the text.
import { useState } from "react";
import { callClosingEdit } from "../grid/editSession";
import { X } from "../icons";
import DialogShell from "./DialogShell";

export default function GoToDialog({ onClose }: { onClose: () => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState("");

  const go = () => {
    void callClosingEdit("goToCell", { text }).then((answer) => {
      const error = (answer as { error?: string } | undefined)?.error;
      if (error) setError(error);
      else if (answer) onClose();
    });
  };

  return (
    <DialogShell
      label="Go To Cell"
      onClose={onClose}
      layer="z-[1000] bg-black/50"
      className="w-[20rem] rounded-[0.5rem] border border-vg-border p-4 text-vg-text shadow-2xl"
      style={{ background: "var(--vg-bg-1)" }}
    >
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[14px] font-semibold">Go To Cell</h2>
        <button type="button" aria-label="Close" className="rounded p-1 hover:bg-vg-bg-tertiary" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <input
        autoFocus
        aria-label="Cell reference"
        className="w-full rounded border border-vg-border bg-transparent px-2 py-1 text-[13px] outline-none focus:border-vg-accent"
        placeholder="A1, B5, AA10..."
        value={text}
        maxLength={64}
        onChange={(e) => {
          setText(e.target.value);
          setError("");
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            go();
          }
        }}
      />
      {error && (
        <p role="alert" className="mt-1 text-[0.75rem] text-red-500">
          {error}
        </p>
      )}
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" className="rounded border border-vg-border px-3 py-1 text-[13px]" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="rounded bg-vg-accent px-3 py-1 text-[13px] text-vg-accent-foreground" onClick={go}>
          Go
        </button>
      </div>
    </DialogShell>
  );
}
