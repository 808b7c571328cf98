// The column letters and row numbers around the grid, each with its resize grip. A header is drawn
// again only when what it shows changes (a move of the active cell redraws the two it leaves and
// enters), so the handlers are the grid's own, handed the header's index.
import { memo } from "react";
import { columnToLetters } from "./gridText";
import { rowHeaderWidth } from "./geometry";

const gripSize = 5;

export type HeaderKind = "col" | "row";

export type HeaderHandlers = {
  press: (kind: HeaderKind, index: number, e: React.MouseEvent) => void;
  gripPress: (kind: HeaderKind, index: number, startSize: number, e: React.MouseEvent) => void;
  gripDoubleClick: (kind: HeaderKind, index: number, e: React.MouseEvent) => void;
};

type Props = {
  index: number;
  // Left (top) edge in sheet pixels and the width (height).
  offset: number;
  size: number;
  frozen: boolean;
  // The last frozen one draws the frozen edge.
  lastFrozen: boolean;
  // The active cell's column (row).
  active: boolean;
  handlers: HeaderHandlers;
};

const activeLook = { fontWeight: 700, color: "var(--vg-accent)" };

export const ColumnHeader = memo(function ColumnHeader({ index, offset, size, frozen, lastFrozen, active, filter, handlers }: Props & { filter: boolean }) {
  return (
    <div
      data-testid="column-header"
      data-col={index}
      className="absolute top-0 flex h-full select-none items-center justify-center border-r border-vg-border text-[11px]"
      style={{
        left: rowHeaderWidth + offset,
        width: size,
        fontWeight: 500,
        color: "var(--vg-header-text)",
        background: frozen ? "var(--vg-header-bg)" : undefined,
        zIndex: frozen ? 5 : undefined,
        boxShadow: lastFrozen ? "inset -2px 0 0 var(--vg-accent)" : undefined,
        ...(active ? activeLook : {}),
      }}
      onMouseDown={(e) => handlers.press("col", index, e)}
    >
      {columnToLetters(index)}
      {filter && <span style={{ fontSize: 9, marginLeft: 2 }}>▼</span>}
      <div
        data-testid="column-grip"
        className="absolute right-0 top-0 h-full cursor-col-resize"
        style={{ width: gripSize }}
        onMouseDown={(e) => handlers.gripPress("col", index, size, e)}
        onDoubleClick={(e) => handlers.gripDoubleClick("col", index, e)}
      />
    </div>
  );
});

export const RowHeader = memo(function RowHeader({ index, offset, size, frozen, lastFrozen, active, handlers }: Props) {
  return (
    <div
      data-testid="row-header"
      data-row-header={index}
      className="absolute left-0 flex w-full select-none items-center justify-center border-b border-r border-vg-border text-[11px]"
      style={{
        top: offset,
        height: size,
        fontWeight: 400,
        color: "var(--vg-header-text)",
        background: frozen ? "var(--vg-header-bg)" : undefined,
        zIndex: frozen ? 5 : undefined,
        boxShadow: lastFrozen ? "inset 0 -2px 0 var(--vg-accent)" : undefined,
        ...(active ? activeLook : {}),
      }}
      onMouseDown={(e) => handlers.press("row", index, e)}
    >
      {index + 1}
      <div
        data-testid="row-grip"
        className="absolute bottom-0 left-0 w-full cursor-row-resize"
        style={{ height: gripSize }}
        onMouseDown={(e) => handlers.gripPress("row", index, size, e)}
        onDoubleClick={(e) => handlers.gripDoubleClick("row", index, e)}
      />
    </div>
  );
});
