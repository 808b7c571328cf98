// The plain comment of one cell: add, edit or delete it. Saving a text that is blank after trimming
// deletes the comment. Escape inside the text box cancels; Escape elsewhere is left to the window.
import { useEffect, useRef, useState } from "react";
import { MessageSquare, X } from "./icons";
import { useDialogFocusTrap } from "./dialogs/useDialogFocusTrap";
import { columnToLetters } from "./grid/gridText";

type Props = {
  row: number;
  col: number;
  existing: string | null;
  dark: boolean;
  onSave: (text: string) => void;
  onDelete: () => void;
  onClose: () => void;
};

export default function CellCommentDialog({ row, col, existing, dark, onSave, onDelete, onClose }: Props) {
  const [text, setText] = useState(existing ?? "");
  const { ref, dialogProps } = useDialogFocusTrap(true);
  const area = useRef<HTMLTextAreaElement>(null);
  const title = `Cell Comment — ${columnToLetters(col)}${row + 1}`;

  useEffect(() => {
    area.current?.focus();
    area.current?.select();
  }, []);

  const save = () => {
    const trimmed = text.trim();
    if (trimmed) onSave(trimmed);
    else onDelete();
    onClose();
  };

  const box = dark
    ? "border-vg-border bg-vg-bg-secondary text-vg-text"
    : "border-[#d4d4d8] bg-white text-[#18181b]";
  const field = dark
    ? "border-vg-border bg-vg-bg text-vg-text focus:border-vg-accent"
    : "border-[#d4d4d8] bg-[#fafafa] text-[#18181b] focus:border-vg-accent";
  const muted = dark ? "text-vg-text-muted" : "text-[#71717a]";
  const plain = dark ? "border-vg-border hover:bg-vg-bg-tertiary" : "border-[#d4d4d8] hover:bg-[#f4f4f5]";

  return (
    <div
      className="fixed inset-0 z-[1100] flex items-center justify-center bg-black/40"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={ref} {...dialogProps} aria-label={title} className={`w-[24rem] rounded-[0.75rem] border shadow-2xl ${box}`}>
        <div className="flex items-center gap-2 px-4 pt-3 pb-2">
          <MessageSquare size={14} style={{ color: "var(--vg-accent)" }} aria-hidden />
          <h2 className="flex-1 text-[13px] font-semibold">{title}</h2>
          <button type="button" aria-label="Close" className={`rounded p-1 ${plain} border-0`} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="px-4">
          <textarea
            ref={area}
            rows={4}
            value={text}
            placeholder="Type a comment..."
            aria-label="Comment"
            className={`w-full resize-none rounded border px-2 py-1 text-[13px] outline-none ${field}`}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                event.preventDefault();
                save();
              } else if (event.key === "Escape") {
                event.preventDefault();
                event.stopPropagation();
                onClose();
              }
            }}
          />
          <p className={`mt-1 text-[11px] ${muted}`}>Ctrl+Enter to save, Escape to cancel</p>
        </div>
        <div className="flex items-center gap-2 px-4 pt-2 pb-3">
          {existing !== null && (
            <button
              type="button"
              className="rounded px-2 py-1 text-[12px] text-[#ef4444] hover:bg-[#ef4444]/10"
              onClick={() => {
                onDelete();
                onClose();
              }}
            >
              Delete Comment
            </button>
          )}
          <div className="flex-1" />
          <button type="button" className={`rounded border px-3 py-1 text-[12px] ${plain}`} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="rounded bg-vg-accent px-3 py-1 text-[12px] font-medium text-vg-accent-foreground"
            onClick={save}
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
