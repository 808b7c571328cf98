// Pure text rules of the sheet views: column letters and A1 names, the name box, the partial function
// name each editor completes, the status bar's numbers, the shrink-to-fit size and the spoken cell.
import type { CatalogEntry } from "./types";

export const maxSuggestions = 8;
// The name box reaches as far as the program's references do: column ZZ, row 1,000,000.
export const nameBoxMaxColumn = 701;
export const nameBoxMaxRow = 999_999;

export function columnToLetters(col: number): string {
  let out = "";
  for (let n = col + 1; n > 0; n = Math.floor((n - 1) / 26)) out = String.fromCharCode(65 + ((n - 1) % 26)) + out;
  return out;
}

export function toA1Ref(row: number, col: number): string {
  return `${columnToLetters(col)}${row + 1}`;
}

// The cell a name-box text names, or null: one to three letters and a row number from 1.
export function parseNameBox(text: string): { row: number; col: number } | null {
  const m = /^([A-Z]{1,3})(\d+)$/.exec(text.trim().toUpperCase());
  if (!m) return null;
  const row = Number(m[2]) - 1;
  let col = 0;
  for (const ch of m[1]) col = col * 26 + (ch.charCodeAt(0) - 64);
  col -= 1;
  if (!(row >= 0) || row > nameBoxMaxRow || col > nameBoxMaxColumn) return null;
  return { row, col };
}

// In-cell editor: the letters ending the text right after an operator, "=", "," or "(".
export function editorPartial(text: string): string {
  if (!text.startsWith("=")) return "";
  const m = /[=+\-*/,(]([A-Za-z]+)$/.exec(text);
  return m ? m[1].toUpperCase() : "";
}

// Formula bar: the trailing run after the "=" that starts with a letter and goes on with letters or digits.
export function barPartial(text: string): string {
  if (!text.startsWith("=")) return "";
  const m = /[A-Za-z][A-Za-z0-9]*$/.exec(text.slice(1));
  return m ? m[0].toUpperCase() : "";
}

export function suggestionsFor(catalog: CatalogEntry[], partial: string): CatalogEntry[] {
  if (!partial) return [];
  const out: CatalogEntry[] = [];
  for (const entry of catalog) {
    if (entry.name.startsWith(partial)) {
      out.push(entry);
      if (out.length === maxSuggestions) break;
    }
  }
  return out;
}

// The text after inserting `name` for the last `partialLength` characters.
export function insertSuggestion(text: string, partialLength: number, name: string): string {
  return `${text.slice(0, text.length - partialLength)}${name}(`;
}

// Sum, average, minimum and maximum in the status bar: whole numbers grouped, others with at most four
// fraction digits, both in the page's locale.
export function formatStatistic(value: number, locale?: string): string {
  return statisticFormat(locale, Number.isInteger(value)).format(value);
}

// Making a number format is far dearer than using one, and the status bar formats on every move.
const statisticFormats = new Map<string, Intl.NumberFormat>();

function statisticFormat(locale: string | undefined, whole: boolean): Intl.NumberFormat {
  const key = `${locale ?? ""}|${whole}`;
  let format = statisticFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale, whole ? undefined : { maximumFractionDigits: 4 });
    statisticFormats.set(key, format);
  }
  return format;
}

export function shrinkFontSize(cellWidth: number, text: string, fontSize: number | undefined): number {
  return Math.max(6, Math.min(fontSize ?? 12, Math.floor(((cellWidth - 8) / Math.max(1, text.length)) * 1.7)));
}

export function announcementFor(row: number, col: number, value: string): string {
  return `${toA1Ref(row, col)}, ${value === "" ? "empty" : value}`;
}

// Links open only for addresses that a browser hands to the system safely.
export function isOpenableLink(address: string): boolean {
  return /^(https?:|mailto:)/i.test(address.trim());
}

// Pictures load only from inline addresses; any other address is shown, not fetched.
export function isInlineImage(address: string): boolean {
  return /^(data:|blob:)/i.test(address.trim());
}
