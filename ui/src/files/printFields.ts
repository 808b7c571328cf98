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

// The preview's zoom: steps of 0.1 between 0.25 and 2, kept to one decimal so repeated steps do not drift.
export const minPreviewZoom = 0.25;
export const maxPreviewZoom = 2;
export function stepPreviewZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * 0.1) * 100) / 100;
  return Math.min(maxPreviewZoom, Math.max(minPreviewZoom, next));
}

// The current page after a re-flow: a page past the new total becomes the last one, never below 1.
export function clampPreviewPage(page: number, total: number): number {
  return page > total ? Math.max(1, total) : Math.max(1, page);
}
