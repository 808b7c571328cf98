// The records the core sends the sheet views: the "workbook" event (the page's mirror of the open
// workbook) and the reply of the `viewport` query. Members the page does not know are ignored, so the
// core can add to both without breaking the page.

export type CellAddress = { row: number; col: number };
export type CellRange = { start: CellAddress; end: CellAddress };
export type Selection = { active: CellAddress; ranges: CellRange[] };
export type SheetTab = { id: string; name: string; tabColor?: string };

export type SelectionSummary = { sum: number; avg: number; min: number; max: number; count: number; numCount: number };

export type SheetView = {
  protected: boolean;
  frozenRows: number;
  frozenCols: number;
  frozenTop: number;
  frozenLeft: number;
  maxUsedRow: number;
  maxUsedCol: number;
  rowExtent: number;
  colExtent: number;
  filterColumn?: number;
  // The sheet holds no cell record at all.
  empty?: boolean;
};

export type WorkbookView = {
  // Changes exactly when what `viewport` answers may have changed.
  paintKey: string;
  sheets: SheetTab[];
  hiddenSheetIds: string[];
  activeSheetId: string;
  selection: Selection;
  isEditing: boolean;
  editValue: string;
  activeCellDisplay: string;
  activeCellValue: string;
  // The active cell's plain comment, or null.
  activeCellComment?: string | null;
  lastValidationWarning: string | null;
  protectionMessage: string | null;
  formatPainterActive: boolean;
  // The print preview is shown while this is on.
  showPrintPreview?: boolean;
  // The active cell's own style (not resolved), or null when it has none.
  activeStyle: Paint & { numberFormat?: string } | null;
  canUndo: boolean;
  canRedo: boolean;
  sheet: SheetView;
  // The active cell's box in sheet pixels (headers excluded).
  activeRect: { top: number; left: number; width: number; height: number };
  summary: SelectionSummary;
};

export type Border = { width?: number; style?: string; color?: string };

// A resolved paint record: the cell's style with every precedence already applied by the core.
export type Paint = {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strikethrough?: boolean;
  fontFamily?: string;
  fontSize?: number;
  textColor?: string;
  bgColor?: string;
  align?: string;
  valign?: string;
  wrap?: boolean;
  indent?: number;
  textRotation?: number;
  shrinkToFit?: boolean;
  borderTop?: Border;
  borderRight?: Border;
  borderBottom?: Border;
  borderLeft?: Border;
};

export type CellEntry = {
  row: number;
  col: number;
  text: string;
  paint?: number;
  tip?: string;
  protected?: boolean;
  lockMark?: boolean;
  comment?: string;
  link?: string;
  image?: string;
  // An in-cell chart: the core's SVG drawing of the cell's box less its padding (4 px each side, 2 px
  // above and below).
  sparkline?: string;
  // The failure message of a validation rule the shown value does not pass.
  invalid?: string;
  // A list rule offers its items in this cell.
  dropdown?: boolean;
  // A conditional data bar: its length in percent of the cell's width, and its colour in the reply's
  // `barColors`.
  bar?: number;
  barColor?: number;
  // A conditional icon, in the reply's `icons`.
  icon?: number;
};

export type BlankPaint = { protected?: boolean; lockMark?: boolean; tip?: string };

export type ViewportRow = { row: number; top: number; height: number };
export type ViewportCol = { col: number; left: number; width: number };
export type Merge = { startRow: number; startCol: number; endRow: number; endCol: number; width: number; height: number };

export type Viewport = {
  sheetId: string;
  // The workbook view's paint key of the state the reply shows.
  paintKey?: string;
  rowExtent: number;
  colExtent: number;
  contentWidth: number;
  contentHeight: number;
  frozenRows: number;
  frozenCols: number;
  frozenTop: number;
  frozenLeft: number;
  firstRow: number;
  firstCol: number;
  rowCount: number;
  colCount: number;
  filterColumn?: number;
  rows: ViewportRow[];
  cols: ViewportCol[];
  merges: Merge[];
  paints: Paint[];
  // The texts cell entries' `icon` and `barColor` index (absent from replies without conditional formats).
  icons?: string[];
  barColors?: string[];
  cells: CellEntry[];
  blank: BlankPaint;
};

export type CatalogEntry = { name: string; args: string; desc: string };
