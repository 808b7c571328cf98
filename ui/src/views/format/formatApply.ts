// How the format strip writes: every change goes through the store's style actions in the sheet views'
// order, then marks the workbook unsaved (also when sheet protection refused the change).
import { send } from "../grid/inOrder";

export type StylePatch = Record<string, unknown>;

export function applyFormat(patch: StylePatch): void {
  sendMarkingDirty("applyStyle", { style: patch });
}

// The border the picker draws: it follows the theme's text colour, stored as that very text.
export const pickerBorder = { width: 1, color: "var(--vg-text)", style: "solid" } as const;

// A store action that changes what is saved, then the unsaved mark.
export function sendMarkingDirty(name: string, params: Record<string, unknown> = {}): void {
  send(name, params);
  send("setDirty", { dirty: true });
}

export function applyOutside(border: typeof pickerBorder): void {
  sendMarkingDirty("applyOutsideBorders", { border });
}

// The indent after one step of the strip's buttons, from the shown indent: 0 to 15.
export function steppedIndent(shown: number | undefined, step: 1 | -1): number {
  return Math.max(0, Math.min(15, (shown ?? 0) + step));
}
