// The strip of sheet tabs between the grid and the status bar: switches, adds and renames sheets, and a
// menu per tab for its colour, duplication, hiding, unhiding and deletion. Every change is a core action.
import { memo, useEffect, useRef, useState } from "react";
import { send } from "./inOrder";
import { useMirror } from "../../app/mirror";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { callClosingEdit } from "./editSession";
import type { SheetTab, WorkbookView } from "./types";

export const tabPalette = ["#16a06d", "#0d9488", "#d97706", "#c2683f", "#7c5295", "#5b7083", "#b7902e", "#b3446c", "#6b8e23"];

// Every workbook view carries new lists; the strip draws again only when the tabs they name change.
function useSameList<T>(pick: (w: WorkbookView) => T[], same: (a: T, b: T) => boolean): T[] | undefined {
  const last = useRef<T[] | undefined>(undefined);
  return useMirror((s) => {
    const list = s.workbook ? pick(s.workbook) : undefined;
    const held = last.current;
    if (!(list && held && list.length === held.length && list.every((x, i) => same(x, held[i])))) last.current = list;
    return last.current;
  });
}

const pickSheets = (w: WorkbookView) => w.sheets;
const pickHidden = (w: WorkbookView) => w.hiddenSheetIds;
const sameTab = (a: SheetTab, b: SheetTab) => a.id === b.id && a.name === b.name && a.tabColor === b.tabColor;
const sameId = (a: string, b: string) => a === b;

function SheetTabs() {
  const sheets = useSameList(pickSheets, sameTab);
  const activeSheetId = useMirror((s) => s.workbook?.activeSheetId);
  const hiddenIds = useSameList(pickHidden, sameId);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState("");
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const renameBox = useRef<HTMLInputElement>(null);
  const { modal, showConfirm } = useConfirmDialog();

  useEffect(() => {
    if (renaming) renameBox.current?.focus();
  }, [renaming]);

  if (!sheets) return <div className="h-[28px] shrink-0 border-t border-vg-border bg-vg-bg-secondary" />;
  const hidden = new Set(hiddenIds ?? []);
  const visible = sheets.filter((s) => !hidden.has(s.id));
  const hiddenSheets = sheets.filter((s) => hidden.has(s.id));

  const finishRename = (commit: boolean) => {
    if (!renaming) return;
    const name = renameText.trim();
    if (commit && name) send("renameSheet", { sheetId: renaming, name });
    setRenaming(null);
  };

  const choose = (name: string, params: Record<string, unknown>) => {
    send(name, params);
    setMenu(null);
  };

  return (
    <div
      data-testid="sheet-tabs"
      className="flex h-[28px] shrink-0 items-end gap-[2px] border-t border-vg-border bg-vg-bg-secondary px-[4px]"
    >
      <button
        type="button"
        title="Add sheet"
        aria-label="Add sheet"
        className="mb-[3px] h-[22px] w-[24px] rounded text-vg-text-secondary hover:bg-vg-bg-tertiary"
        onClick={() => send("addSheet")}
      >
        +
      </button>
      <div role="tablist" className="flex min-w-0 flex-1 items-end gap-[2px] overflow-x-auto">
        {visible.map((sheet) => {
          const on = sheet.id === activeSheetId;
          const colour = sheet.tabColor;
          return (
            <div
              key={sheet.id}
              role="tab"
              aria-selected={on}
              data-testid="sheet-tab"
              className="min-w-[54px] shrink-0 cursor-pointer select-none whitespace-nowrap rounded-t-[4px] text-center text-[12px]"
              style={{
                padding: "3px 14px 4px",
                background: on ? "var(--vg-bg)" : "transparent",
                color: on ? (colour ?? "var(--vg-accent)") : "var(--vg-text-secondary)",
                fontWeight: on ? 600 : 400,
                borderTop: on ? `2px solid ${colour ?? "var(--vg-accent)"}` : `2px solid ${colour ? `${colour}40` : "transparent"}`,
                borderLeft: on ? "1px solid var(--vg-border)" : "1px solid transparent",
                borderRight: on ? "1px solid var(--vg-border)" : "1px solid transparent",
              }}
              onClick={() => {
                if (sheet.id !== activeSheetId) callClosingEdit("setActiveSheet", { sheetId: sheet.id });
              }}
              onDoubleClick={() => {
                setRenaming(sheet.id);
                setRenameText(sheet.name);
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                e.stopPropagation();
                setMenu({ id: sheet.id, x: e.clientX, y: e.clientY - 120 });
              }}
            >
              {renaming === sheet.id ? (
                <input
                  ref={renameBox}
                  aria-label="Sheet name"
                  data-testid="rename-sheet"
                  className="w-[80px] bg-vg-bg px-1 text-vg-text outline-none"
                  value={renameText}
                  onChange={(e) => setRenameText(e.target.value)}
                  onBlur={() => finishRename(true)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") finishRename(true);
                    else if (e.key === "Escape") finishRename(false);
                    e.stopPropagation();
                  }}
                  onClick={(e) => e.stopPropagation()}
                  onDoubleClick={(e) => e.stopPropagation()}
                />
              ) : (
                sheet.name
              )}
            </div>
          );
        })}
      </div>
      {menu && (
        <>
          <div className="fixed inset-0 z-[70]" onMouseDown={() => setMenu(null)} onContextMenu={(e) => e.preventDefault()} />
          <div
            role="menu"
            data-testid="tab-menu"
            className="fixed z-[71] rounded-[6px] border border-vg-border bg-vg-bg-secondary p-[8px] text-[12px] text-vg-text shadow-lg"
            style={{ left: menu.x, top: menu.y }}
          >
            <div className="mb-1 text-vg-text-muted">Tab Color</div>
            <div className="mb-2 flex gap-1">
              {tabPalette.map((colour) => (
                <button
                  key={colour}
                  type="button"
                  title={colour}
                  aria-label={colour}
                  className="h-[18px] w-[18px] rounded-sm"
                  style={{ background: colour }}
                  onClick={() => choose("setSheetTabColor", { sheetId: menu.id, color: colour })}
                />
              ))}
            </div>
            <MenuItem label="Clear Color" onClick={() => choose("setSheetTabColor", { sheetId: menu.id, color: null })} />
            <MenuItem label="Duplicate Sheet" onClick={() => choose("duplicateSheet", { sheetId: menu.id })} />
            {visible.length > 1 && <MenuItem label="Hide Sheet" onClick={() => choose("hideSheet", { sheetId: menu.id })} />}
            {hiddenSheets.length > 0 && (
              <select
                aria-label="Unhide Sheet"
                className="my-1 w-full bg-vg-bg text-vg-text"
                value=""
                onChange={(e) => choose("unhideSheet", { sheetId: e.target.value })}
              >
                <option value="" disabled>
                  Unhide Sheet...
                </option>
                {hiddenSheets.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            )}
            {sheets.length > 1 && (
              <MenuItem
                label="Delete Sheet"
                danger
                onClick={async () => {
                  const id = menu.id;
                  const yes = await showConfirm("Delete this sheet? This cannot be undone.", {
                    title: "Delete Sheet",
                    confirmLabel: "Delete",
                    destructive: true,
                  });
                  if (yes) choose("deleteSheet", { sheetId: id });
                }}
              />
            )}
          </div>
        </>
      )}
      {modal}
    </div>
  );
}

function MenuItem({ label, onClick, danger }: { label: string; onClick: () => void; danger?: boolean }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="block w-full rounded px-2 py-1 text-left hover:bg-vg-bg-tertiary"
      style={danger ? { color: "#ef4444" } : undefined}
      onClick={onClick}
    >
      {label}
    </button>
  );
}

export default memo(SheetTabs);
