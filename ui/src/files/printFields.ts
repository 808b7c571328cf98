// How the print dialog reads its number fields.

export const minPrintPercent = 10;
export const maxPrintPercent = 400;

// A margin in inches as typed: parseFloat's reading, 0 when nothing numeric was typed.
export function parseMargin(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

// The scale percent as typed: clamped into 10..400, 100 when nothing numeric was typed.
export function parsePercent(text: string): number {
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value)) return 100;
  return Math.min(maxPrintPercent, Math.max(minPrintPercent, value));
}
