// A menu box at a point of the window, kept inside the window (4 px from its edges) whatever its size; closed
// by a press outside it or by Escape, through listeners on the window that exist while it is open.
import { useLayoutEffect, useRef } from "react";

export type MenuItem = { label: string; action: string; shortcut?: string; disabled?: boolean } | { divider: true };

type Props = {
  x: number;
  y: number;
  items: MenuItem[];
  onAction: (action: string) => void;
  onClose: () => void;
};

const MARGIN = 4;

// The shift from the point `at` along one axis that keeps a box inside the window: back by as much as it
// would pass the far edge less the margin, but never before the near edge plus the margin. The box's own
// size is the 100% of a translation, so the browser places it in its layout pass without the page
// measuring the box (which would lay the page out once more while the menu opens).
export function menuShift(at: number, windowSize: "100vw" | "100vh"): string {
  return `max(${MARGIN - at}px, min(0px, calc(${windowSize} - ${at + MARGIN}px - 100%)))`;
}

export default function ContextMenu({ x, y, items, onAction, onClose }: Props) {
  const ref = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const press = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("mousedown", press, true);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("mousedown", press, true);
      window.removeEventListener("keydown", key);
    };
  }, [onClose]);

  return (
    <div
      ref={ref}
      role="menu"
      aria-label="Cell menu"
      data-testid="context-menu"
      className="fixed min-w-[180px] overflow-y-auto rounded-[6px] border border-vg-border bg-vg-surface py-[4px] text-vg-text shadow-xl"
      style={{
        left: x,
        top: y,
        translate: `${menuShift(x, "100vw")} ${menuShift(y, "100vh")}`,
        zIndex: 200,
        maxHeight: `calc(100vh - ${2 * MARGIN}px)`,
      }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item, i) =>
        "divider" in item ? (
          <div key={`divider-${i}`} role="separator" className="mx-[8px] my-[4px] h-px bg-vg-border" />
        ) : (
          <button
            key={item.action}
            type="button"
            role="menuitem"
            aria-disabled={item.disabled || undefined}
            className={
              "flex w-full items-center justify-between px-[16px] py-[4px] text-left text-[12px] " +
              (item.disabled ? "cursor-default text-vg-text-muted" : "hover:bg-vg-bg-tertiary")
            }
            onClick={() => {
              if (item.disabled) return;
              onAction(item.action);
              onClose();
            }}
          >
            <span>{item.label}</span>
            {item.shortcut && <span className="ml-[16px] text-[10px] text-vg-text-muted">{item.shortcut}</span>}
          </button>
        ),
      )}
    </div>
  );
}
