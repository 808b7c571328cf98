// The items of a list validation rule, offered under the cell whose list button was pressed; choosing one
// enters it into that cell. Closes on Escape or a press anywhere else.
import { useEffect, useRef, useState } from "react";
import { act } from "../app/actions";
import { send } from "../views/grid/inOrder";

export type ListPopupPlace = { row: number; col: number; x: number; y: number; width: number };

export default function ValidationListPopup({ place, onClose }: { place: ListPopupPlace; onClose: () => void }) {
  const [items, setItems] = useState<string[] | null>(null);
  const box = useRef<HTMLUListElement>(null);

  useEffect(() => {
    let live = true;
    act("listValidationItems", { row: place.row, col: place.col })
      .then((answer) => live && setItems(Array.isArray(answer) ? (answer as string[]) : []))
      .catch(() => live && setItems([]));
    return () => {
      live = false;
    };
  }, [place.row, place.col]);

  useEffect(() => {
    const away = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("mousedown", away, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("mousedown", away, true);
      window.removeEventListener("keydown", key, true);
    };
  }, [onClose]);

  const choose = (item: string) => {
    send("setCellValue", { row: place.row, col: place.col, value: item });
    send("setDirty", { dirty: true });
    onClose();
  };

  if (items === null) return null;
  return (
    <ul
      ref={box}
      role="listbox"
      aria-label="List items"
      data-testid="validation-list"
      className="fixed z-[60] m-0 max-h-[240px] list-none overflow-auto rounded border border-vg-border bg-vg-bg-secondary p-0 text-[12px] text-vg-text shadow-lg"
      style={{ left: place.x, top: place.y, minWidth: Math.max(place.width, 120) }}
    >
      {items.length === 0 && <li className="px-2 py-[3px] text-vg-text-muted">No items</li>}
      {items.map((item, i) => (
        <li
          key={`${i}:${item}`}
          role="option"
          aria-selected={false}
          className="cursor-pointer px-2 py-[3px] hover:bg-vg-bg-tertiary"
          onMouseDown={(e) => {
            e.preventDefault();
            choose(item);
          }}
        >
          {item}
        </li>
      ))}
    </ul>
  );
}
