// One row of a pane: a box at the row's top holding the row's cells. Scrolling moves rows, not each of
// their cells, and a row whose cells would be drawn as before is not drawn again (a move of the active
// cell redraws the rows it leaves and enters, not the screen).
import { memo, useLayoutEffect, useRef } from "react";
import { rowHeaderWidth } from "./geometry";
import GridCell, { type CellMarkHandlers } from "./GridCell";
import type { CellEntry, Merge, Viewport, ViewportCol, ViewportRow } from "./types";

// The columns a pane draws, in the order of their boxes (see the grid's slots), and the key of each box.
export type PaneCols = { list: ViewportCol[]; keys: string[] };

type Props = {
  row: ViewportRow;
  y: number;
  cols: PaneCols;
  vp: Viewport;
  entries: Map<number, CellEntry>;
  // Frozen cells hide what scrolls under them.
  frozen: boolean;
  gridLines: boolean;
  // One character per column of `cols`: "1" where the cell is selected. Empty when none is.
  selected: string;
  // Empty while the Cell Lens does not dim; else "l" and one character per column, "1" where dimmed.
  dimmed: string;
  marks: CellMarkHandlers;
};

function mergeAt(merges: Merge[], row: number, col: number): Merge | undefined {
  for (const m of merges) {
    if (row >= m.startRow && row <= m.endRow && col >= m.startCol && col <= m.endCol) return m;
  }
  return undefined;
}

function GridRow({ row: r, y, cols, vp, entries, frozen, gridLines, selected, dimmed, marks }: Props) {
  const cells: React.ReactNode[] = [];
  const lens = dimmed !== "";
  // What the boxes showed when last drawn: a box drawn for another cell while the Cell Lens fades cells
  // shows that cell's look at once, not by fading from the last one's.
  const shown = useRef<{ row: number; cols: PaneCols } | null>(null);
  useLayoutEffect(() => {
    shown.current = { row: r.row, cols };
  });
  const before = lens ? shown.current : null;
  let earlierCols: Map<string, number> | null = null;
  if (before && before.row === r.row && before.cols !== cols) {
    earlierCols = new Map();
    before.cols.keys.forEach((key, i) => earlierCols!.set(key, before.cols.list[i].col));
  }
  cols.list.forEach((c, i) => {
    const merge = vp.merges.length > 0 ? mergeAt(vp.merges, r.row, c.col) : undefined;
    if (merge && (merge.startRow !== r.row || merge.startCol !== c.col)) return;
    const entry = entries.get(r.row * 65536 + c.col);
    cells.push(
      <GridCell
        key={cols.keys[i]}
        row={r.row}
        col={c.col}
        x={rowHeaderWidth + c.left}
        width={merge ? merge.width : c.width}
        height={merge ? merge.height : r.height}
        entry={entry}
        paint={entry?.paint !== undefined ? vp.paints[entry.paint] : undefined}
        icon={entry?.icon !== undefined ? vp.icons?.[entry.icon] : undefined}
        barColor={entry?.barColor !== undefined ? vp.barColors?.[entry.barColor] : undefined}
        blank={vp.blank}
        selected={selected !== "" && selected[i] === "1"}
        frozen={frozen}
        gridLines={gridLines}
        mergeTop={merge !== undefined}
        lens={lens}
        dimmed={lens && dimmed[i + 1] === "1"}
        moved={before !== null && (before.row !== r.row || (earlierCols !== null && earlierCols.get(cols.keys[i]) !== c.col))}
        marks={marks}
      />,
    );
  });
  return (
    <div className="vg-row" style={{ top: y }}>
      {cells}
    </div>
  );
}

export default memo(GridRow);
