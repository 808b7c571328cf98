// The bar above the grid while a workbook from outside has formulas that tried to reach outside it: what
// they would have done, and the one way to let them.
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";

export default function ExternalContentBanner() {
  const trust = useMirror((m) => m.trust);
  if (!trust || trust.trusted || trust.blocked.length === 0) return null;
  return (
    <div
      role="alert"
      aria-live="polite"
      data-testid="external-content-banner"
      className="flex items-start gap-3"
      style={{
        padding: "8px 12px",
        fontSize: 12,
        background: "var(--vg-warning-bg, #fef3c7)",
        color: "var(--vg-warning-fg, #713f12)",
        borderBottom: "1px solid var(--vg-warning-border, #d97706)",
      }}
    >
      <div className="min-w-0 flex-1">
        <p>
          <strong>External content blocked.</strong>{" "}
          This workbook came from outside Vellumgrid and contains formulas that would:
        </p>
        <ul className="list-disc pl-5">
          {trust.blocked.map((name) => (
            <li key={name}>{trust.descriptions[name] ?? name}</li>
          ))}
        </ul>
        <p>
          Nothing has run. Only enable this if you trust whoever sent you the file — enabling applies to this
          workbook for this session only and is never remembered.
        </p>
      </div>
      <button
        type="button"
        data-testid="enable-external-content"
        className="shrink-0 rounded px-3 py-1 font-medium"
        style={{ background: "var(--vg-warning-fg, #713f12)", color: "var(--vg-warning-bg, #fef3c7)" }}
        onClick={() => {
          act("enableExternalContent").catch(() => {});
        }}
      >
        Enable external content
      </button>
    </div>
  );
}
