// The main layout's keyboard shortcuts: one key handler on the window, which sees every key press after
// the focused element's own handlers (the grid's and the editor's run first). While a modal dialog is
// shown only Escape and Tab get through. The rows are tried in order and the first that matches runs;
// its default action is suppressed, except Escape's. Letters are compared as the key reports them, so a
// letter typed with Shift or Caps Lock is upper-case and matches only the rows that name it so.
import { send } from "../views/grid/inOrder";
import { toggleOf } from "./appState";
import { useMirror } from "./mirror";

export type KeyPress = { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean };

type Row = { id: string; matches: (k: KeyPress, ctrl: boolean) => boolean };

const rows: Row[] = [
  { id: "newFile", matches: (k, ctrl) => ctrl && k.key === "n" && !k.shiftKey },
  { id: "openFile", matches: (k, ctrl) => ctrl && k.key === "o" },
  { id: "saveFileAs", matches: (k, ctrl) => ctrl && k.shiftKey && (k.key === "S" || k.key === "s") },
  { id: "saveFile", matches: (k, ctrl) => ctrl && k.key === "s" && !k.shiftKey },
  { id: "undo", matches: (k, ctrl) => ctrl && k.key === "z" },
  { id: "redo", matches: (k, ctrl) => ctrl && k.key === "y" },
  { id: "bold", matches: (k, ctrl) => ctrl && k.key === "b" },
  { id: "italic", matches: (k, ctrl) => ctrl && k.key === "i" && !k.shiftKey },
  { id: "underline", matches: (k, ctrl) => ctrl && k.key === "u" },
  { id: "find", matches: (k, ctrl) => ctrl && k.key === "f" },
  { id: "replace", matches: (k, ctrl) => ctrl && k.key === "h" },
  { id: "goTo", matches: (k, ctrl) => ctrl && k.key === "g" },
  { id: "explainer", matches: (k, ctrl) => ctrl && k.shiftKey && (k.key === "E" || k.key === "e") },
  { id: "print", matches: (k, ctrl) => ctrl && k.key === "p" },
  { id: "settings", matches: (k, ctrl) => ctrl && k.key === "," },
  { id: "zoomIn", matches: (k, ctrl) => ctrl && (k.key === "=" || k.key === "+") },
  { id: "zoomOut", matches: (k, ctrl) => ctrl && k.key === "-" },
  { id: "zoomReset", matches: (k, ctrl) => ctrl && k.key === "0" },
  { id: "fillDown", matches: (k, ctrl) => ctrl && k.key === "d" && !k.shiftKey },
  { id: "fillRight", matches: (k, ctrl) => ctrl && k.key === "r" && !k.shiftKey },
  { id: "autoSum", matches: (k) => k.altKey && k.key === "=" },
  { id: "help", matches: (k) => k.key === "F1" },
  { id: "escape", matches: (k) => k.key === "Escape" },
];

export type ShortcutId = (typeof rows)[number]["id"];

// The first row the key press matches, or null. "Ctrl" is Ctrl or Meta.
export function matchShortcut(k: KeyPress): ShortcutId | null {
  const ctrl = k.ctrlKey || k.metaKey;
  return rows.find((row) => row.matches(k, ctrl))?.id ?? null;
}

// What the guard needs of an element.
export type GuardElement = { getAttribute(name: string): string | null; getClientRects(): { length: number } };

// Whether a shown modal dialog keeps this key from the shortcuts: any displayed element among `dialogs`
// (the page's role="dialog" elements) that is marked modal blocks every key but Escape and Tab.
export function blockedByModal(key: string, dialogs: Iterable<GuardElement>): boolean {
  if (key === "Escape" || key === "Tab") return false;
  for (const el of dialogs) {
    if (el.getAttribute("aria-modal") === "true" && el.getClientRects().length > 0) return true;
  }
  return false;
}

function style(patch: Record<string, unknown>): void {
  send("applyStyle", { style: patch });
  send("setDirty", { dirty: true });
}

function toggleFlag(flag: keyof typeof toggleOf): void {
  send(toggleOf[flag]);
}

const run: Record<ShortcutId, () => void> = {
  newFile: () => send("newFile"),
  openFile: () => send("openFile"),
  saveFileAs: () => send("saveFileAs"),
  saveFile: () => send("saveFile"),
  undo: () => send("undo"),
  redo: () => send("redo"),
  bold: () => style({ bold: true }),
  italic: () => style({ italic: true }),
  underline: () => style({ underline: true }),
  find: () => toggleFlag("showFindReplace"),
  // Opens find and replace; never closes it.
  replace: () => {
    if (!useMirror.getState().app?.showFindReplace) toggleFlag("showFindReplace");
  },
  goTo: () => toggleFlag("showGoTo"),
  explainer: () => toggleFlag("showFormulaExplainer"),
  print: () => toggleFlag("showPageSetup"),
  settings: () => toggleFlag("showSettings"),
  zoomIn: () => send("stepZoom", { direction: 1 }),
  zoomOut: () => send("stepZoom", { direction: -1 }),
  zoomReset: () => send("updateSettings", { settings: { zoom: 1 } }),
  // The core marks the workbook unsaved when a fill or a sum was written.
  fillDown: () => send("fillDown"),
  fillRight: () => send("fillRight"),
  autoSum: () => send("autoSum"),
  help: () => toggleFlag("showHelp"),
  escape: () => send("closeFirstOpenDialog"),
};

export function handleShortcut(e: KeyboardEvent): void {
  if (blockedByModal(e.key, document.querySelectorAll<HTMLElement>('[role="dialog"]'))) return;
  const id = matchShortcut(e);
  if (!id) return;
  if (id !== "escape") e.preventDefault();
  run[id]();
}

// Installs the handler on the window; answers the function that removes it.
export function installShortcuts(): () => void {
  window.addEventListener("keydown", handleShortcut);
  return () => window.removeEventListener("keydown", handleShortcut);
}
