// One cell box of the grid: the display text in its resolved paint, grid lines and borders, and the
// marks drawn inside it (comment corner, lock, link, picture). Placed in sheet pixels inside the layer of
// its pane; the layers move with the scroll.
import { memo, type CSSProperties } from "react";
import { isInlineImage, shrinkFontSize } from "./gridText";
import type { BlankPaint, Border, CellEntry, Paint } from "./types";

export type CellMarkHandlers = {
  commentEnter: (row: number, col: number, comment: string, target: HTMLElement) => void;
  commentLeave: () => void;
  commentPress: (row: number, col: number) => void;
};

type Props = {
  row: number;
  col: number;
  x: number;
  y: number;
  width: number;
  height: number;
  entry: CellEntry | undefined;
  paint: Paint | undefined;
  blank: BlankPaint;
  selected: boolean;
  frozen: boolean;
  gridLines: boolean;
  mergeTop: boolean;
  // Outside what the Cell Lens traces.
  dimmed: boolean;
  marks: CellMarkHandlers;
};

function borderCss(b: Border | undefined): string | undefined {
  if (!b) return undefined;
  return `${b.width ?? 1}px ${b.style ?? "solid"} ${b.color ?? "var(--vg-text)"}`;
}

function gridLine(index: number): string {
  return `1px solid var(${(index + 1) % 5 === 0 ? "--vg-grid-line-strong" : "--vg-grid-line"})`;
}

function GridCell({ row, col, x, y, width, height, entry, paint, blank, selected, frozen, gridLines, mergeTop, dimmed, marks }: Props) {
  const p = paint ?? {};
  const text = entry?.text ?? "";
  const isProtected = entry ? entry.protected === true : blank.protected === true;
  const lockMark = entry ? entry.lockMark === true : blank.lockMark === true;
  const tip = entry ? entry.tip : blank.tip;

  let background = p.bgColor ?? (row % 2 === 1 ? "var(--vg-zebra, transparent)" : "transparent");
  // Frozen cells hide what scrolls under them.
  if (frozen && background === "transparent") background = "var(--vg-bg)";
  const align = p.align === "center" ? "center" : p.align === "right" ? "flex-end" : "flex-start";
  const valign = p.valign === "bottom" ? "flex-end" : p.valign === "middle" ? "center" : "flex-start";
  const decoration = [p.underline && "underline", p.strikethrough && "line-through"].filter(Boolean).join(" ");

  const style: CSSProperties = {
    left: x,
    top: y,
    width,
    height,
    background,
    color: p.textColor ?? "var(--vg-text)",
    fontWeight: p.bold ? 700 : 400,
    fontStyle: p.italic ? "italic" : undefined,
    textDecoration: decoration || undefined,
    fontFamily: p.fontFamily,
    fontSize: p.shrinkToFit ? shrinkFontSize(width, text, p.fontSize) : p.fontSize,
    justifyContent: align,
    alignItems: valign,
    textAlign: p.align === "center" ? "center" : p.align === "right" ? "right" : "left",
    lineHeight: p.wrap ? undefined : `${height}px`,
    whiteSpace: p.wrap ? "pre-wrap" : "nowrap",
    paddingLeft: (p.indent ?? 0) * 8 + 4,
    transform: p.textRotation ? `rotate(${p.textRotation}deg)` : undefined,
    cursor: isProtected ? "not-allowed" : "cell",
    borderRight: borderCss(p.borderRight) ?? (gridLines ? gridLine(col) : undefined),
    borderBottom: borderCss(p.borderBottom) ?? (gridLines ? gridLine(row) : undefined),
    borderTop: borderCss(p.borderTop),
    borderLeft: borderCss(p.borderLeft),
    zIndex: mergeTop ? 2 : undefined,
    opacity: dimmed ? 0.26 : undefined,
    filter: dimmed ? "grayscale(0.6)" : undefined,
    transition: "opacity 0.18s, filter 0.18s",
  };

  let content: React.ReactNode = text;
  if (entry?.image) {
    content = isInlineImage(entry.image) ? (
      <img
        src={entry.image}
        alt={text || "cell image"}
        draggable={false}
        className="m-auto block object-contain"
        style={{ maxWidth: width - 4, maxHeight: height - 2 }}
      />
    ) : (
      <span className="truncate text-[10px] text-vg-text-muted" data-testid="image-placeholder">
        {entry.image}
      </span>
    );
  } else if (entry?.link) {
    content = (
      <span className="underline" style={{ color: "var(--vg-accent)", cursor: "pointer" }} title={entry.link} data-link={entry.link}>
        {text}
      </span>
    );
  }

  return (
    <div
      role="gridcell"
      aria-rowindex={row + 1}
      aria-colindex={col + 1}
      aria-selected={selected ? true : undefined}
      data-row={row}
      data-col={col}
      title={tip}
      className="vg-cell absolute box-border flex overflow-hidden pr-[4px]"
      style={style}
    >
      <span className={p.wrap ? "min-w-0" : "min-w-0 overflow-hidden text-ellipsis"}>{content}</span>
      {entry?.comment !== undefined && (
        <span
          data-testid="comment-mark"
          className="absolute right-0 top-0 h-[8px] w-[8px]"
          onMouseEnter={(e) => marks.commentEnter(row, col, entry.comment!, e.currentTarget.parentElement!)}
          onMouseLeave={marks.commentLeave}
          onMouseDown={(e) => {
            e.stopPropagation();
            marks.commentPress(row, col);
          }}
        >
          <span
            className="absolute right-0 top-0 h-0 w-0"
            style={{ borderLeft: "6px solid transparent", borderTop: "6px solid var(--vg-accent)" }}
          />
        </span>
      )}
      {lockMark && (
        <span
          className="pointer-events-none absolute bottom-0 right-[1px] leading-none"
          style={{ fontSize: 7, opacity: 0.4, color: "var(--vg-text-muted)" }}
          title="Protected cell"
        >
          🔒
        </span>
      )}
    </div>
  );
}

export default memo(GridCell);
