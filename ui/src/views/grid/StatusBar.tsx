// The line at the foot of the window: the active cell and sheet (or, for three seconds, the message of
// an action that sheet protection refused), the selection's statistics and the zoom control.
import { useEffect } from "react";
import { send } from "./inOrder";
import { useMirror } from "../../app/mirror";
import { formatStatistic, toA1Ref } from "./gridText";

export const protectionMessageMs = 3000;

export default function StatusBar() {
  const workbook = useMirror((s) => s.workbook);
  const zoom = useMirror((s) => s.app?.settings.zoom ?? 1);
  const message = workbook?.protectionMessage ?? null;

  // A new message restarts the timer.
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => send("clearProtectionMessage"), protectionMessageMs);
    return () => clearTimeout(timer);
  }, [message, workbook?.protectionMessage]);

  if (!workbook) return <div className="h-[22px] shrink-0 border-t border-vg-border bg-vg-bg-secondary" />;
  const { active } = workbook.selection;
  const sheet = workbook.sheets.find((s) => s.id === workbook.activeSheetId) ?? workbook.sheets[0];
  const sum = workbook.summary;

  return (
    <div
      role="status"
      data-testid="status-bar"
      className="flex h-[22px] shrink-0 items-center justify-between border-t border-vg-border px-[12px] text-[11px] text-vg-text"
      style={{
        background: message ? "rgba(239, 68, 68, 0.15)" : "var(--vg-bg-secondary)",
        transition: "background 0.2s",
      }}
    >
      <div className="flex items-center gap-[16px]">
        {message ? (
          <span data-testid="protection-message" style={{ color: "#ef4444", fontWeight: 500 }}>
            {message}
          </span>
        ) : (
          <>
            <span>
              Cell: <b data-testid="status-cell">{toA1Ref(active.row, active.col)}</b>
            </span>
            <span>
              Sheet: <b data-testid="status-sheet">{sheet?.name}</b>
            </span>
            {workbook.sheet.protected && <span style={{ color: "var(--vg-accent)" }}>Protected</span>}
          </>
        )}
      </div>
      <div className="flex items-center gap-[12px]" data-testid="status-stats">
        {sum.count > 0 && sum.numCount > 0 && (
          <>
            <span>
              Sum: <b>{formatStatistic(sum.sum)}</b>
            </span>
            <span>
              Avg: <b>{formatStatistic(sum.avg)}</b>
            </span>
            <span>
              Min: <b>{formatStatistic(sum.min)}</b>
            </span>
            <span>
              Max: <b>{formatStatistic(sum.max)}</b>
            </span>
          </>
        )}
        {sum.count > 0 && (
          <span>
            Count: <b>{String(sum.count)}</b>
          </span>
        )}
        <div className="flex items-center gap-[4px] border-l border-vg-border pl-[8px]">
          <button type="button" title="Zoom out" aria-label="Zoom out" className="px-1" onClick={() => send("stepZoom", { direction: -1 })}>
            −
          </button>
          <button
            type="button"
            title="Click to reset zoom to 100%"
            data-testid="zoom-level"
            className="min-w-[36px] text-center"
            onClick={() => send("updateSettings", { settings: { zoom: 1 } })}
          >
            {Math.round(zoom * 100)}%
          </button>
          <button type="button" title="Zoom in" aria-label="Zoom in" className="px-1" onClick={() => send("stepZoom", { direction: 1 })}>
            +
          </button>
        </div>
      </div>
    </div>
  );
}
