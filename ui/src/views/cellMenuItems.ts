// The items of the cell context menu, in order; the comment group depends on whether the active cell
// holds a comment. Each action key is carried out by the core's contextMenuAction.
import type { MenuItem } from "./ContextMenu";

const divider: MenuItem = { divider: true };

export function cellMenuItems(hasComment: boolean): MenuItem[] {
  const comment: MenuItem[] = hasComment
    ? [
        { label: "Edit Comment", action: "add-comment" },
        { label: "Delete Comment", action: "delete-comment" },
      ]
    : [{ label: "Add Comment", action: "add-comment" }];
  return [
    { label: "Cut", action: "cut", shortcut: "Ctrl+X" },
    { label: "Copy", action: "copy", shortcut: "Ctrl+C" },
    { label: "Paste", action: "paste", shortcut: "Ctrl+V" },
    divider,
    { label: "Insert Row Above", action: "insert-row" },
    { label: "Insert Column Left", action: "insert-col" },
    divider,
    { label: "Delete Row", action: "delete-row" },
    { label: "Delete Column", action: "delete-col" },
    divider,
    { label: "Sort A-Z", action: "sort-asc" },
    { label: "Sort Z-A", action: "sort-desc" },
    divider,
    { label: "Clear Format", action: "clear-format" },
    divider,
    { label: "Insert Chart...", action: "insert-chart" },
    divider,
    ...comment,
    divider,
    { label: "Paste Transposed", action: "paste-transposed" },
    { label: "Paste Values Only", action: "paste-values" },
    { label: "Paste Format Only", action: "paste-format" },
    { label: "Text to Columns...", action: "text-to-columns" },
    divider,
    { label: "Merge Cells", action: "merge-cells" },
    { label: "Unmerge Cells", action: "unmerge-cells" },
    { label: "Add Hyperlink...", action: "add-hyperlink" },
    { label: "Insert Image...", action: "insert-image" },
    divider,
    { label: "Hide Row", action: "hide-row" },
    { label: "Unhide Row", action: "unhide-row" },
    { label: "Hide Column", action: "hide-col" },
    { label: "Unhide Column", action: "unhide-col" },
    divider,
    { label: "Freeze Rows/Cols Here", action: "freeze-here" },
    { label: "Unfreeze", action: "unfreeze" },
    divider,
    { label: "Define Name...", action: "define-name" },
  ];
}
