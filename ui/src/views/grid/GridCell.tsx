// One cell box of the grid: the display text in its resolved paint, grid lines and borders, and the
// marks drawn inside it (comment corner, validation corner and list button, lock, link, picture, sparkline,
// conditional bar and icon). Placed in sheet pixels inside its row's box, in the layer of its pane; the
// layers move with the scroll.
import { memo, type CSSProperties } from "react";
import { isInlineImage, shrinkFontSize } from "./gridText";
import type { BlankPaint, Border, CellEntry, Paint } from "./types";

export type CellMarkHandlers = {
  commentEnter: (row: number, col: number, comment: string, target: HTMLElement) => void;
  commentLeave: () => void;
  commentPress: (row: number, col: number) => void;
  // The list button of a cell under a list rule.
  listPress: (row: number, col: number, target: HTMLElement) => void;
};

type Props = {
  row: number;
  col: number;
  x: number;
  width: number;
  height: number;
  entry: CellEntry | undefined;
  paint: Paint | undefined;
  // A conditional format's icon before the text, and its data bar's colour (the length is the entry's).
  icon: string | undefined;
  barColor: string | undefined;
  blank: BlankPaint;
  selected: boolean;
  frozen: boolean;
  gridLines: boolean;
  mergeTop: boolean;
  // The Cell Lens dims part of the grid, and this cell lies outside what it traces.
  lens: boolean;
  dimmed: boolean;
  // The box showed another cell when last drawn.
  moved: boolean;
  marks: CellMarkHandlers;
};

const noPaint: Paint = {};

function borderCss(b: Border | undefined): string | undefined {
  if (!b) return undefined;
  return `${b.width ?? 1}px ${b.style ?? "solid"} ${b.color ?? "var(--vg-text)"}`;
}

// Grid lines come from classes (the strong line every fifth row and column), so a plain cell carries
// no inline style beyond its box; what the paint sets is written inline over them.
// A cell of plain text on one line is a single block holding its text; the others lay out their parts
// in a flex box.
function cellClass(
  row: number,
  col: number,
  plain: boolean,
  background: "zebra" | "frozen" | null,
  gridLines: boolean,
  lens: boolean,
  dimmed: boolean,
): string {
  let name = plain ? "vg-cell vg-cell-plain" : "vg-cell flex";
  if (background === "zebra") name += " vg-cell-zebra";
  else if (background === "frozen") name += " vg-cell-frozen";
  if (gridLines) {
    name += " vg-cell-lines";
    if ((col + 1) % 5 === 0) name += " vg-cell-line-r5";
    if ((row + 1) % 5 === 0) name += " vg-cell-line-b5";
  }
  // While the Cell Lens dims, every cell fades; the ones outside the traced set are dimmed.
  if (lens) name += " vg-insp-cell";
  if (dimmed) name += " vg-insp-dim";
  return name;
}

function GridCell({ row, col, x, width, height, entry, paint, icon, barColor, blank, selected, frozen, gridLines, mergeTop, lens, dimmed, moved, marks }: Props) {
  const p = paint ?? noPaint;
  const text = entry?.text ?? "";
  const isProtected = entry ? entry.protected === true : blank.protected === true;
  const lockMark = entry ? entry.lockMark === true : blank.lockMark === true;
  const tip = entry ? entry.tip : blank.tip;

  // Odd rows are striped; frozen cells hide what scrolls under them.
  let bgColor = p.bgColor;
  let background: "zebra" | "frozen" | null = null;
  if (bgColor === undefined) background = row % 2 === 1 ? "zebra" : frozen ? "frozen" : null;
  else if (frozen && bgColor === "transparent") [bgColor, background] = [undefined, "frozen"];

  // Only what differs from the class's defaults is set here.
  const style: CSSProperties = { left: x, width, height };
  if (!p.wrap) style.lineHeight = `${height}px`;
  if (bgColor !== undefined) style.background = bgColor;
  if (p.textColor !== undefined) style.color = p.textColor;
  if (p.bold) style.fontWeight = 700;
  if (p.italic) style.fontStyle = "italic";
  if (p.underline || p.strikethrough)
    style.textDecoration = p.underline && p.strikethrough ? "underline line-through" : p.underline ? "underline" : "line-through";
  if (p.fontFamily !== undefined) style.fontFamily = p.fontFamily;
  if (p.shrinkToFit) style.fontSize = shrinkFontSize(width, text, p.fontSize);
  else if (p.fontSize !== undefined) style.fontSize = p.fontSize;
  if (p.align === "center" || p.align === "right") {
    style.justifyContent = p.align === "center" ? "center" : "flex-end";
    style.textAlign = p.align;
  }
  if (p.valign === "bottom" || p.valign === "middle") style.alignItems = p.valign === "bottom" ? "flex-end" : "center";
  if (p.wrap) style.whiteSpace = "pre-wrap";
  if (p.indent) style.paddingLeft = p.indent * 8 + 4;
  if (p.textRotation) style.transform = `rotate(${p.textRotation}deg)`;
  if (isProtected) style.cursor = "not-allowed";
  if (p.borderRight) style.borderRight = borderCss(p.borderRight);
  if (p.borderBottom) style.borderBottom = borderCss(p.borderBottom);
  if (p.borderTop) style.borderTop = borderCss(p.borderTop);
  if (p.borderLeft) style.borderLeft = borderCss(p.borderLeft);
  if (mergeTop) style.zIndex = 2;
  // A box reused for another cell shows that cell's look at once, not by fading from the last one's.
  if (lens && moved) style.transition = "none";

  const plain =
    !p.wrap && p.valign !== "bottom" && p.valign !== "middle" && icon === undefined && !entry?.image && !entry?.link && typeof entry?.sparkline !== "string";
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

  if (typeof entry?.sparkline === "string") {
    // The core's drawing: its writer emits only chart elements and escaped texts.
    content = (
      <span
        data-testid="sparkline"
        className="pointer-events-none absolute left-[4px] top-[2px] block leading-none"
        dangerouslySetInnerHTML={{ __html: entry.sparkline }}
      />
    );
  }

  if (icon !== undefined) {
    content = (
      <>
        <span className="mr-[2px]" data-testid="cf-icon">
          {icon}
        </span>
        {content}
      </>
    );
  }

  const box = {
    role: "gridcell",
    "aria-rowindex": row + 1,
    "aria-colindex": col + 1,
    "aria-selected": selected ? true : undefined,
    "data-row": row,
    "data-col": col,
    title: tip,
    className: cellClass(row, col, plain, background, gridLines, lens, dimmed),
    style,
  };
  // Most cells hold only their text, which then is the box's own content.
  const marked = lockMark || entry?.comment !== undefined || entry?.invalid !== undefined || entry?.dropdown || (entry?.bar !== undefined && barColor !== undefined);
  if (plain && !marked) return <div {...box}>{text}</div>;

  return (
    <div {...box}>
      {plain ? text : content !== "" && <span className={p.wrap ? "min-w-0" : "min-w-0 overflow-hidden text-ellipsis"}>{content}</span>}
      {entry?.bar !== undefined && barColor !== undefined && (
        <span
          data-testid="cf-bar"
          className="pointer-events-none absolute bottom-0 left-0"
          style={{ height: 3, width: `${entry.bar}%`, background: barColor, opacity: 0.7 }}
        />
      )}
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
      {entry?.invalid !== undefined && (
        // Over the comment's corner; the cell's tooltip already carries the message.
        <span
          data-testid="validation-mark"
          title={entry.invalid}
          className="pointer-events-none absolute right-0 top-0 h-0 w-0"
          style={{ borderLeft: "6px solid transparent", borderTop: "6px solid #ef4444" }}
        />
      )}
      {entry?.dropdown && (
        <span
          role="button"
          aria-label="Show list"
          data-testid="validation-dropdown"
          className="vg-list-button absolute right-0 flex h-[14px] w-[14px] cursor-pointer items-center justify-center rounded-[2px] text-[9px] leading-none"
          style={{ top: Math.max(0, (height - 14) / 2) }}
          onMouseDown={(e) => {
            e.stopPropagation();
            e.preventDefault();
            marks.listPress(row, col, e.currentTarget.parentElement!);
          }}
        >
          ▼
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

// A cell keeps its drawing when a new reply describes it the same way (the core answers every window
// afresh, so its records are new objects even where nothing changed).
function sameEntry(a: CellEntry | undefined, b: CellEntry | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.text === b.text &&
    a.tip === b.tip &&
    a.protected === b.protected &&
    a.lockMark === b.lockMark &&
    a.comment === b.comment &&
    a.link === b.link &&
    a.image === b.image &&
    a.invalid === b.invalid &&
    a.dropdown === b.dropdown &&
    a.bar === b.bar &&
    a.sparkline === b.sparkline
  );
}

function sameProps(a: Props, b: Props): boolean {
  for (const name in a) {
    const key = name as keyof Props;
    if (key === "entry" ? !sameEntry(a.entry, b.entry) : a[key] !== b[key]) return false;
  }
  return true;
}

export default memo(GridCell, sameProps);
