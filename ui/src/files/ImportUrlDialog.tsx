// "Import from URL": the address of a public CSV or TSV file becomes a new sheet. The core fetches it
// through the program's safe web fetch, parses it and closes this dialog on success; a failure is shown
// in the alert line under the field.
import { useEffect, useRef, useState } from "react";
import { act } from "../app/actions";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";

type ImportResult = { ok: boolean; error?: string; sheetName?: string };

export const importUrlErrorId = "import-url-error";

export default function ImportUrlDialog({ onClose }: { onClose: () => void }) {
  const [url, setUrl] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  // Set before the call and cleared after it, so a second Enter while one import runs does nothing.
  const inFlight = useRef(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), []);

  const submit = async () => {
    const address = url.trim();
    if (!address || inFlight.current) return;
    inFlight.current = true;
    setRunning(true);
    try {
      const result = (await act("importCSVFromURL", { url: address })) as ImportResult;
      if (result.ok) setError("");
      else setError(result.error ?? "");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      inFlight.current = false;
      setRunning(false);
    }
  };

  return (
    <div
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.stopPropagation();
          onClose();
        }
      }}
    >
      <ModalFrame title="Import from URL" width={460} onClose={onClose}>
        <label className="mb-[8px] block text-[12px] text-vg-text-muted">
          CSV / TSV URL
          <input
            ref={field}
            type="text"
            aria-label="CSV / TSV URL"
            aria-describedby={error ? importUrlErrorId : undefined}
            className="mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent"
            placeholder="https://example.com/data.csv"
            value={url}
            onChange={(event) => setUrl(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                void submit();
              }
            }}
          />
        </label>
        <div
          id={importUrlErrorId}
          role="alert"
          aria-live="assertive"
          className={error ? "mb-[8px] rounded border border-red-500/60 bg-red-500/10 px-2 py-1 text-[12px] text-red-400" : ""}
        >
          {error}
        </div>
        <p className="mb-[12px] text-[12px] text-vg-text-muted">
          Supports CSV and TSV files. The URL must be publicly accessible (no authentication).
        </p>
        <div className="flex justify-end gap-2">
          <button type="button" className={buttonClass} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className={primaryButtonClass}
            disabled={running || url.trim() === ""}
            onClick={() => void submit()}
          >
            {running ? "Importing..." : "Import"}
          </button>
        </div>
      </ModalFrame>
    </div>
  );
}
