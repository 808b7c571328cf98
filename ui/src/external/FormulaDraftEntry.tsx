// The last line of a function list: asks the AI provider for a formula for the edited cell. Shows the
// partial typed so far and the request's state ("···" while it runs, "NO DRAFT" after a failure).
import { Wand2 } from "../views/icons";

type Props = {
  editText: string;
  highlighted: boolean;
  running: boolean;
  failed: boolean;
  onHighlight: () => void;
  onActivate: () => void;
};

export default function FormulaDraftEntry({ editText, highlighted, running, failed, onHighlight, onActivate }: Props) {
  const partial = editText.slice(1).trim();
  return (
    <li
      role="option"
      aria-selected={highlighted}
      data-testid="formula-draft-entry"
      className="flex cursor-pointer items-center gap-[5px] overflow-hidden whitespace-nowrap border-t border-vg-border px-2 py-[3px] font-mono text-[12px] text-vg-text"
      style={{
        background: highlighted
          ? "color-mix(in srgb, var(--vg-accent) 28%, transparent)"
          : "color-mix(in srgb, var(--vg-accent) 8%, transparent)",
      }}
      onMouseEnter={onHighlight}
      onMouseDown={onActivate}
    >
      <Wand2 size={12} className="shrink-0" style={{ color: "var(--vg-accent)" }} />
      <span className="shrink-0 text-[9px] font-bold tracking-[0.12em]" style={{ color: "var(--vg-accent)" }}>
        ASSIST
      </span>
      <span className="min-w-0 truncate text-vg-text-secondary">· draft formula</span>
      {partial !== "" && (
        <span className="min-w-0 max-w-[110px] shrink-[2] truncate text-vg-text-muted">={partial}…</span>
      )}
      <span
        className="ml-auto shrink-0 pl-2 text-[10px]"
        style={{ color: failed && !running ? "var(--vg-danger)" : "var(--vg-text-muted)" }}
      >
        {running ? "···" : failed ? "NO DRAFT" : "EGRESS OFF"}
      </span>
    </li>
  );
}
