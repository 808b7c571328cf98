// The edit in progress as the page holds it: the text shared by the in-cell editor and the formula bar.
// The core's store owns the edit (startEditing, setEditValue, commitEdit, cancelEdit); the page keeps a
// local copy so typing never waits for a round trip. Page actions change the copy at once and tell the
// core; whenever no edit call is on its way, the copy is brought in line with the core's mirror, which
// is how refusals (protection, a "stop" rule) and edits opened or closed elsewhere show up.
import { create } from "zustand";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { inOrder } from "./inOrder";

export type EditOrigin = "grid" | "bar" | "external";

export type EditSession = {
  open: boolean;
  text: string;
  origin: EditOrigin;
  // How the in-cell editor takes the keyboard when it opens: not at all, caret at the end, or all selected.
  focus: "none" | "end" | "select";
  // Changes with every opening, so the editor knows a new edit from a re-render.
  seq: number;
};

export const useEditSession = create<EditSession>()(() => ({ open: false, text: "", origin: "grid", focus: "none", seq: 0 }));

let inflight = 0;

function setDirty(): void {
  act("setDirty", { dirty: true }).catch(() => {});
}

async function editCall(name: string, params: Record<string, unknown> = {}): Promise<unknown> {
  inflight++;
  try {
    return await inOrder(() => act(name, params));
  } catch {
    return undefined;
  } finally {
    inflight--;
    if (inflight === 0) reconcile();
  }
}

// Makes the local copy agree with the core once nothing is on its way.
export function reconcile(): void {
  if (inflight > 0) return;
  const workbook = useMirror.getState().workbook;
  if (!workbook) return;
  const session = useEditSession.getState();
  if (workbook.isEditing && !session.open) {
    const inGrid = document.activeElement?.closest?.("[data-grid-area]") != null;
    useEditSession.setState({
      open: true,
      text: workbook.editValue,
      origin: inGrid ? "grid" : "external",
      focus: inGrid ? "end" : "none",
      seq: session.seq + 1,
    });
  } else if (!workbook.isEditing && session.open) {
    useEditSession.setState({ open: false, text: "" });
  } else if (workbook.isEditing && session.text !== workbook.editValue) {
    useEditSession.setState({ text: workbook.editValue });
  }
}

// Follows the core while the page itself has nothing on its way.
useMirror.subscribe((state, previous) => {
  const now = state.workbook;
  const before = previous.workbook;
  if (now && (now.isEditing !== before?.isEditing || now.editValue !== before?.editValue)) reconcile();
});

// Opens an edit of the active cell: with `text` as typed, or with the cell's content.
export function beginEdit(text: string | undefined, origin: EditOrigin): void {
  const session = useEditSession.getState();
  const content = useMirror.getState().workbook?.activeCellDisplay ?? "";
  useEditSession.setState({
    open: true,
    text: text ?? content,
    origin,
    focus: origin !== "grid" ? "none" : text === undefined ? "select" : "end",
    seq: session.seq + 1,
  });
  editCall("startEditing", text === undefined ? {} : { text });
  if (text !== undefined && origin === "grid") setDirty();
}

export function changeEditText(text: string): void {
  useEditSession.setState({ text });
  editCall("setEditValue", { text });
}

// Commits the edit and, once it has closed, moves the active cell by (dRow, dCol).
export async function commitEdit(dRow = 0, dCol = 0): Promise<boolean> {
  // Asked first, so the call leaves before the page redraws without the editor.
  const call = editCall("commitEditAndMove", { dRow, dCol });
  useEditSession.setState({ open: false });
  const reply = (await call) as { closed?: boolean } | undefined;
  if (reply?.closed) setDirty();
  return reply?.closed === true;
}

export function cancelEdit(): void {
  useEditSession.setState({ open: false, text: "" });
  editCall("cancelEdit");
}

// Runs a core action that ends the edit in the core (setActive, switching sheets) with the copy closed.
export function callClosingEdit(name: string, params: Record<string, unknown> = {}): Promise<unknown> {
  if (useEditSession.getState().open) useEditSession.setState({ open: false, text: "" });
  return editCall(name, params);
}
