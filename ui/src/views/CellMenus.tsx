// The root's cell menus: the context menu that a secondary click anywhere in the main layout opens at the
// pointer, the prompts its text actions ask through, and the comment dialog that the menu and the grid's
// comment mark ("vg-open-comment") open. Every choice acts on the active cell through the core.
import { useCallback, useEffect, useMemo, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";
import CellCommentDialog from "./CellCommentDialog";
import { cellMenuItems } from "./cellMenuItems";
import ContextMenu from "./ContextMenu";
import { send } from "./grid/inOrder";
import { useRootView } from "./rootView";

type Answer = {
  prompt?: { title: string; label: string; defaultValue: string };
  comment?: { row: number; col: number; comment: string | null };
};
type CommentTarget = { row: number; col: number; existing: string | null };

export default function CellMenus() {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [comment, setComment] = useState<CommentTarget | null>(null);
  const hasComment = useMirror((s) => s.workbook?.activeCellComment != null);
  const dark = useMirror((s) => (s.app?.settings.theme ?? "dark") === "dark");
  const openPrompt = useRootView((s) => s.openPrompt);
  const items = useMemo(() => cellMenuItems(hasComment), [hasComment]);
  const close = useCallback(() => setMenu(null), []);

  useEffect(() => {
    const open = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target?.closest?.("[data-testid=main-layout]") || target.closest("[role=dialog]")) return;
      event.preventDefault();
      setMenu({ x: event.clientX, y: event.clientY });
    };
    const openComment = (event: Event) => {
      const { row, col } = (event as CustomEvent<{ row: number; col: number }>).detail ?? {};
      if (typeof row !== "number" || typeof col !== "number") return;
      act("getCellComment", { row, col })
        .then((existing) => setComment({ row, col, existing: typeof existing === "string" ? existing : null }))
        .catch(() => {});
    };
    window.addEventListener("contextmenu", open);
    window.addEventListener("vg-open-comment", openComment);
    return () => {
      window.removeEventListener("contextmenu", open);
      window.removeEventListener("vg-open-comment", openComment);
    };
  }, []);

  const choose = useCallback(
    (action: string) => {
      send("contextMenuAction", { action }).then((answer) => {
        const a = (answer ?? {}) as Answer;
        if (a.comment) setComment({ row: a.comment.row, col: a.comment.col, existing: a.comment.comment });
        if (a.prompt)
          openPrompt({
            ...a.prompt,
            onSubmit: (text) => void send("contextMenuAction", { action, text }),
          });
      });
    },
    [openPrompt],
  );

  return (
    <>
      {comment && (
        <CellCommentDialog
          key={`${comment.row},${comment.col}`}
          row={comment.row}
          col={comment.col}
          existing={comment.existing}
          dark={dark}
          onSave={(text) => {
            send("setCellComment", { row: comment.row, col: comment.col, comment: text });
            send("setDirty", { dirty: true });
          }}
          onDelete={() => {
            send("removeCellComment", { row: comment.row, col: comment.col });
            send("setDirty", { dirty: true });
          }}
          onClose={() => setComment(null)}
        />
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={items} onAction={choose} onClose={close} />}
    </>
  );
}
