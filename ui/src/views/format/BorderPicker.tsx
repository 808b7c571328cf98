// The strip's border button and its popover of five border choices.
import { memo, useRef, useState } from "react";
import { applyFormat, applyOutside, pickerBorder } from "./formatApply";

const all = (border: typeof pickerBorder | null) => ({
  borderTop: border,
  borderRight: border,
  borderBottom: border,
  borderLeft: border,
});

const entries: { icon: string; label: string; apply: () => void }[] = [
  { icon: "▦", label: "All Borders", apply: () => applyFormat(all(pickerBorder)) },
  { icon: "▣", label: "Outside Borders", apply: () => applyOutside(pickerBorder) },
  { icon: "▁", label: "Bottom Border", apply: () => applyFormat({ borderBottom: pickerBorder }) },
  { icon: "▔", label: "Top Border", apply: () => applyFormat({ borderTop: pickerBorder }) },
  { icon: "☐", label: "No Borders", apply: () => applyFormat(all(null)) },
];

function BorderPicker() {
  const button = useRef<HTMLButtonElement>(null);
  const [at, setAt] = useState<{ top: number; left: number } | null>(null);

  const onButton = () => {
    if (at) {
      setAt(null);
      return;
    }
    const box = button.current!.getBoundingClientRect();
    setAt({ top: box.bottom + 2, left: box.left });
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        title="Borders"
        aria-label="Borders"
        aria-haspopup="menu"
        aria-expanded={at !== null}
        data-testid="borders-button"
        onClick={onButton}
        className="flex h-[22px] w-[26px] shrink-0 items-center justify-center rounded-[3px] border border-transparent text-[11px] text-vg-text-secondary hover:bg-vg-bg-tertiary"
      >
        ▦
      </button>
      {at && (
        <>
          <div className="fixed inset-0 z-[199]" data-testid="borders-backdrop" onClick={() => setAt(null)} />
          <div
            role="menu"
            aria-label="Borders"
            data-testid="borders-popover"
            className="fixed z-[200] min-w-[140px] rounded-[4px] border border-vg-border bg-vg-bg-secondary p-[2px] shadow-lg"
            style={{ top: at.top, left: at.left }}
          >
            {entries.map((entry) => (
              <button
                key={entry.label}
                type="button"
                role="menuitem"
                onClick={() => {
                  entry.apply();
                  setAt(null);
                }}
                className="flex w-full items-center rounded-[3px] px-[4px] py-[3px] text-left text-[11px] text-vg-text hover:bg-[var(--vg-selection)]"
              >
                <span className="w-[18px] shrink-0 text-center" aria-hidden="true">
                  {entry.icon}
                </span>
                {entry.label}
              </button>
            ))}
          </div>
        </>
      )}
    </>
  );
}

// It shows nothing of the active cell, so the strip's redraws pass it by.
export default memo(BorderPicker);
