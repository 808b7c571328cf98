// The layer and box the inspection dialogs share: a dimmed backdrop whose own click closes the dialog,
// and a focus-trapped box named for screen readers.
import type { CSSProperties, ReactNode } from "react";
import { useDialogFocusTrap } from "../dialogs/useDialogFocusTrap";

type Props = {
  label: string;
  onClose: () => void;
  className: string;
  style?: CSSProperties;
  // The backdrop's tint and stacking level.
  layer?: string;
  children: ReactNode;
};

export default function DialogShell({ label, onClose, className, style, layer = "z-[1000] bg-black/50", children }: Props) {
  const { ref, dialogProps } = useDialogFocusTrap(true);
  return (
    <div className={`fixed inset-0 flex items-center justify-center ${layer}`} onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={ref} {...dialogProps} aria-label={label} className={className} style={style}>
        {children}
      </div>
    </div>
  );
}
