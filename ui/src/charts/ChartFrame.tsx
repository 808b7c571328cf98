// One chart floating over the cells: a title bar (click the title to rename), the core's drawing and the
// legend. The options and delete buttons show while the pointer is over the frame. The frame is as high
// as its title bar, a top or bottom legend and the drawing area together, so the legend is always seen.
// Keys and presses inside the frame stay inside it: the grid under it never sees them.
import { memo, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { act } from "../app/actions";
import { SettingsIcon, X } from "../views/icons";
import { ChartOptionsPanel } from "./ChartOptionsPanel";
import type { ChartDrawing, LegendEntry } from "./chartDrawings";
import { showSvg } from "./svgPatch";

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

function Legend({ entries, side }: { entries: LegendEntry[]; side: boolean }) {
  return (
    <div
      data-testid="chart-legend"
      className="flex flex-wrap content-start gap-[8px] p-[8px]"
      style={{ fontSize: 9, color: "#888", width: side ? 120 : undefined, flex: side ? "0 0 120px" : undefined }}
    >
      {entries.map((entry, i) => (
        <span key={i} className="flex items-center gap-[4px]">
          <span style={{ width: 8, height: 8, background: entry.color, display: "inline-block" }} />
          {entry.name}
        </span>
      ))}
    </div>
  );
}

// The core's drawing. A new drawing replaces only the elements that changed, so an edit that moves a line
// leaves the axis labels as they were laid out.
function DrawingArea({ svg, width, height }: { svg: string; width: number; height: number }) {
  const ref = useRef<HTMLDivElement>(null);
  const shown = useRef("");
  useLayoutEffect(() => {
    if (!ref.current || shown.current === svg) return;
    // The core writes the drawing and escapes every text in it.
    showSvg(ref.current, shown.current, svg);
    shown.current = svg;
  }, [svg]);
  return (
    <div
      ref={ref}
      data-testid="chart-drawing"
      // Its own layout and paint: a cell edit or a scroll never lays out the drawing's hundreds of
      // elements again. Not skipped while off screen: a chart scrolled into view for the first time
      // would then be laid out in that scroll step's frame.
      style={{ width, height, flex: "0 0 auto", contain: "strict" }}
    />
  );
}

function TitleBar({ drawing, onOptions, onDelete }: { drawing: ChartDrawing; onOptions: () => void; onDelete: () => void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState("");
  const open = useRef(false);
  // Enter and the blur that may follow it store the title once.
  const store = () => {
    if (!open.current) return;
    open.current = false;
    setEditing(false);
    act("chartOptionChange", { id: drawing.id, field: "title", value: text }).catch(() => {});
  };
  const buttonClass = "hidden items-center justify-center rounded p-[2px] text-[#888] hover:text-[#ccc] group-hover:flex";
  return (
    <div className="flex items-center gap-[4px]" style={{ background: "#222", fontSize: 11, padding: "4px 8px" }}>
      {editing ? (
        <input
          autoFocus
          aria-label="Chart title"
          data-testid="chart-title-input"
          className="min-w-0 flex-1 rounded border border-[#444] bg-[#111] px-[4px] text-[#ccc] outline-none"
          style={{ fontSize: 11 }}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onBlur={store}
          onKeyDown={(event) => {
            if (event.key === "Enter") store();
          }}
        />
      ) : (
        <span
          data-testid="chart-title"
          className="min-w-0 flex-1 cursor-text overflow-hidden text-ellipsis whitespace-nowrap"
          style={{ color: "#ccc" }}
          onClick={() => {
            setText(drawing.title);
            open.current = true;
            setEditing(true);
          }}
        >
          {drawing.title}
        </span>
      )}
      <button type="button" aria-label="Chart options" title="Chart options" className={buttonClass} onClick={onOptions}>
        <SettingsIcon size={12} />
      </button>
      <button type="button" aria-label="Delete chart" title="Delete chart" className={buttonClass} onClick={onDelete}>
        <X size={12} />
      </button>
    </div>
  );
}

export const ChartFrame = memo(function ChartFrame({
  drawing,
  onDelete,
}: {
  drawing: ChartDrawing;
  onDelete: (id: string) => void;
}) {
  const [panelOpen, setPanelOpen] = useState(false);
  const position = drawing.legendPosition;
  const shown = drawing.legend.length > 0;
  const side = shown && (position === "left" || position === "right");
  const area = <DrawingArea svg={drawing.svg} width={drawing.drawWidth} height={drawing.drawHeight} />;
  const legend = shown ? <Legend entries={drawing.legend} side={side} /> : null;
  const frameStyle: CSSProperties = {
    left: drawing.x,
    top: drawing.y,
    width: drawing.width,
    background: "#1a1a2e",
    border: "1px solid #333",
    borderRadius: 6,
    boxShadow: "0 4px 16px rgba(0,0,0,0.45)",
  };
  return (
    <div
      data-testid="chart-frame"
      data-chart-id={drawing.id}
      data-version={drawing.version}
      className="group pointer-events-auto absolute overflow-hidden"
      style={frameStyle}
      onMouseDown={stop}
      onDoubleClick={stop}
      onKeyDown={stop}
      onContextMenu={stop}
    >
      <TitleBar drawing={drawing} onOptions={() => setPanelOpen((open) => !open)} onDelete={() => onDelete(drawing.id)} />
      {side ? (
        <div className="flex">
          {position === "left" && legend}
          {area}
          {position === "right" && legend}
        </div>
      ) : (
        <>
          {position === "top" && legend}
          {area}
          {position !== "top" && legend}
        </>
      )}
      {panelOpen && <ChartOptionsPanel drawing={drawing} onClose={() => setPanelOpen(false)} />}
    </div>
  );
});
