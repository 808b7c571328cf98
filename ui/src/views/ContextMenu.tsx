// A menu box at a point of the window: moved back inside the window (4 px from its edges) once its size is
// known and whenever the point, the items or its size change; closed by a press outside it or by Escape,
// through listeners on the window that exist while it is open.
import { useLayoutEffect, useRef, useState } from "react";

export type MenuItem = { label: string; action: string; shortcut?: string; disabled?: boolean } | { divider: true };

type Props = {
  x: number;
  y: number;
  items: MenuItem[];
  onAction: (action: string) => void;
  onClose: () => void;
};

const MARGIN = 4;

// Where a box of the given size opens so that it stays inside the window.
export function clampMenu(x: number, y: number, width: number, height: number, windowWidth: number, windowHeight: number) {
  return {
    left: Math.max(MARGIN, Math.min(x, windowWidth - width - MARGIN)),
    top: Math.max(MARGIN, Math.min(y, windowHeight - height - MARGIN)),
  };
}

export default function ContextMenu({ x, y, items, onAction, onClose }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const menu = ref.current;
    if (!menu) return;
    const fit = () => {
      const next = clampMenu(x, y, menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight);
      setPlace((old) => (old.left === next.left && old.top === next.top ? old : next));
    };
    fit();
    const watcher = new ResizeObserver(fit);
    watcher.observe(menu);
    return () => watcher.disconnect();
  }, [x, y, items]);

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
      style={{ left: place.left, top: place.top, zIndex: 200, maxHeight: "calc(100vh - 8px)" }}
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
