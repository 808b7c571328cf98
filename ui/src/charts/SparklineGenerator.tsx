// "Sparkline Generator": a type, the data range and a colour; the core draws the preview of a fixed sample
// and writes =SPARKLINE(range, "type", "color") into the active cell on "Insert Sparkline". Loaded as its
// own module the first time it is shown.
import { useEffect, useState } from "react";
import { act } from "../app/actions";
import ModalFrame, { Field, primaryButtonClass } from "../views/dialogs/ModalFrame";

type SparklineType = "line" | "bar" | "win-loss";

const typeChoices: { type: SparklineType; glyph: string; text: string }[] = [
  { type: "line", glyph: "~", text: "Line" },
  { type: "bar", glyph: "|", text: "Bar" },
  { type: "win-loss", glyph: "+/-", text: "Win/Loss" },
];

const choiceClass = (on: boolean) =>
  `flex flex-1 flex-col items-center gap-[2px] rounded border px-[6px] py-[5px] text-[11px] ${
    on ? "border-vg-accent bg-vg-accent/20 text-vg-text" : "border-vg-border text-vg-text-muted hover:bg-vg-bg-tertiary"
  }`;

export function SparklineGenerator({ onClose }: { onClose: () => void }) {
  const [type, setType] = useState<SparklineType>("line");
  const [range, setRange] = useState("A1:A10");
  const [color, setColor] = useState("#16a06d");
  const [showPoints, setShowPoints] = useState(true);
  const [showAxis, setShowAxis] = useState(false);
  const [preview, setPreview] = useState("");

  useEffect(() => {
    let current = true;
    act("sparklinePreview", { type, color, showPoints })
      .then((answer) => current && setPreview((answer as { svg: string }).svg))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [type, color, showPoints]);

  const insert = async () => {
    await act("insertSparkline", { range, type, color }).catch(() => {});
    onClose();
  };

  return (
    <ModalFrame title="Sparkline Generator" width={320} onClose={onClose} closeOnBackdrop>
      <div data-testid="sparkline-generator">
        <div className="mb-[6px] text-[12px] text-vg-text-muted">Chart Type</div>
        <div className="mb-[12px] flex gap-[6px]">
          {typeChoices.map((choice) => (
            <button
              key={choice.type}
              type="button"
              aria-pressed={type === choice.type}
              className={choiceClass(type === choice.type)}
              onClick={() => setType(choice.type)}
            >
              <span aria-hidden="true">{choice.glyph}</span>
              {choice.text}
            </button>
          ))}
        </div>
        <Field label="Data Range" placeholder="A1:A10" value={range} onChange={setRange} />
        <label className="mb-[10px] flex items-center gap-[8px] text-[12px] text-vg-text-muted">
          Color
          <input
            type="color"
            aria-label="Sparkline color"
            value={color}
            onChange={(event) => setColor(event.target.value)}
          />
        </label>
        {type === "line" && (
          <div className="mb-[10px] flex gap-[16px] text-[12px] text-vg-text">
            <label className="flex items-center gap-[6px]">
              <input type="checkbox" checked={showPoints} onChange={(event) => setShowPoints(event.target.checked)} />
              Show data points
            </label>
            <label className="flex items-center gap-[6px]">
              <input type="checkbox" checked={showAxis} onChange={(event) => setShowAxis(event.target.checked)} />
              Show axis
            </label>
          </div>
        )}
        <div className="mb-[6px] text-[12px] text-vg-text-muted">Preview</div>
        <div
          data-testid="sparkline-preview"
          className="mb-[14px] flex h-[56px] items-center justify-center rounded border border-vg-border bg-vg-bg"
          dangerouslySetInnerHTML={{ __html: preview }}
        />
        <div className="flex justify-end">
          <button type="button" className={primaryButtonClass} onClick={insert}>
            Insert Sparkline
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
