// The frame of a modal tool dialog: a dimmed backdrop (click-to-close only when asked), a titled box of a
// fixed width with a close icon, and the focus trap. The title is also the dialog's accessible name.
import type { ReactNode } from "react";
import { X } from "../icons";
import { useDialogFocusTrap } from "./useDialogFocusTrap";

export type ModalFrameProps = {
  title: string;
  width: number;
  onClose: () => void;
  children: ReactNode;
  // The close icon's accessible name ("Close" unless given).
  closeLabel?: string;
  // A click on the backdrop itself closes the dialog.
  closeOnBackdrop?: boolean;
};

export default function ModalFrame({ title, width, onClose, children, closeLabel, closeOnBackdrop }: ModalFrameProps) {
  const { ref, dialogProps } = useDialogFocusTrap(true);
  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50"
      data-testid="modal-backdrop"
      onMouseDown={closeOnBackdrop ? (event) => event.target === event.currentTarget && onClose() : undefined}
    >
      <div
        ref={ref}
        {...dialogProps}
        aria-label={title}
        style={{ width }}
        className="max-h-[90vh] overflow-auto rounded-[8px] border border-vg-border bg-vg-surface text-vg-text shadow-xl"
      >
        <div className="flex items-center justify-between border-b border-vg-border px-[16px] py-[10px]">
          <h2 className="text-[14px] font-semibold">{title}</h2>
          <button
            type="button"
            aria-label={closeLabel ?? "Close"}
            className="rounded p-1 text-vg-text-muted hover:bg-vg-bg-tertiary hover:text-vg-text"
            onClick={onClose}
          >
            <X size={16} />
          </button>
        </div>
        <div className="p-[16px]">{children}</div>
      </div>
    </div>
  );
}

// A labelled text box of the tool dialogs.
export function Field({
  label,
  value,
  onChange,
  placeholder,
  type = "text",
}: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  type?: "text" | "number";
}) {
  return (
    <label className="mb-[10px] block text-[12px] text-vg-text-muted">
      {label}
      <input
        type={type}
        aria-label={label}
        className="mt-[4px] block w-full rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent"
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

export const buttonClass =
  "rounded border border-vg-border px-3 py-1 text-[13px] text-vg-text hover:bg-vg-bg-tertiary disabled:opacity-50";
export const primaryButtonClass =
  "rounded bg-vg-accent px-3 py-1 text-[13px] text-vg-accent-foreground hover:bg-vg-accent-hover disabled:opacity-50";
