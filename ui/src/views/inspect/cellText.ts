// Undo entries as the history lists them.

// An undo description as the history lists it: "_" as blanks, each word with a capital first letter.
export function undoDescription(text: string): string {
  return text
    .replace(/_/g, " ")
    .split(" ")
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(" ");
}
