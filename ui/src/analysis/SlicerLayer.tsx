// The slicer panels of the active sheet, drawn inside the grid's scrolling content above the cells. The
// layer lets the grid have the pointer everywhere but on a panel, and keeps the panels' own keys, clicks
// and double clicks from reaching the grid.
import type { SyntheticEvent } from "react";
import { useMirror } from "../app/mirror";
import SlicerPanel from "./SlicerPanel";

const keepFromGrid = (e: SyntheticEvent) => e.stopPropagation();

export default function SlicerLayer() {
  const view = useMirror((s) => s.slicers);
  const sheetId = useMirror((s) => s.workbook?.activeSheetId);
  if (!view || view.sheetId !== sheetId || view.panels.length === 0) return null;
  return (
    <div
      data-testid="slicer-layer"
      className="pointer-events-none absolute left-0 top-0"
      onMouseDown={keepFromGrid}
      onDoubleClick={keepFromGrid}
      onKeyDown={keepFromGrid}
      onContextMenu={keepFromGrid}
    >
      {view.panels.map((panel) => (
        <SlicerPanel key={panel.id} panel={panel} />
      ))}
    </div>
  );
}
