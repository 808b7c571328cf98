// The format strip under the ribbon: it shows the active cell's own style (each control its default when
// the style lacks the field) and formats the whole selection through the store's style actions.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { send } from "../grid/inOrder";
import type { Paint } from "../grid/types";
import { RenderEnd, useRenderTiming } from "../renderTiming";
import BorderPicker from "./BorderPicker";
import { applyFormat, sendMarkingDirty, steppedIndent } from "./formatApply";

type ShownStyle = Paint & { numberFormat?: string };
type Preset = { label: string; format: string };

const fontFamilies = ["Segoe UI", "Arial", "Calibri", "Consolas", "Times New Roman", "Courier New"];
const fontSizes = [8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36];
const rotations: [string, number][] = [
  ["0°", 0],
  ["45°", 45],
  ["90°", 90],
  ["-45°", -45],
  ["-90°", -90],
];
const defaults = { fontFamily: "Segoe UI", fontSize: 13, textColor: "#ededf5", bgColor: "#0a0a12" };

// The list comes from the core once and is kept.
let presetList: Preset[] | null = null;
function usePresets(): Preset[] {
  const [presets, setPresets] = useState<Preset[]>(presetList ?? [{ label: "General", format: "" }]);
  useEffect(() => {
    if (presetList) return;
    act("numberFormatPresets")
      .then((list) => {
        presetList = list as Preset[];
        setPresets(presetList);
      })
      .catch(() => {});
  }, []);
  return presets;
}

// A colour chooser only takes "#rrggbb".
const chooserColour = (value: string | undefined, fallback: string) =>
  value && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback;

// Made once: the strip's redraws on every move of the active cell pass the unchanging parts by.
const separator = <div className="h-[18px] w-px shrink-0 bg-vg-border" aria-hidden="true" />;

function Toggle({
  title,
  active,
  onClick,
  className = "",
  children,
}: {
  title?: string;
  active?: boolean;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      // Only the buttons that show a state are toggles for assistive technology.
      aria-pressed={active}
      onClick={onClick}
      className={`flex h-[22px] w-[26px] shrink-0 items-center justify-center rounded-[3px] border text-[12px] ${
        active
          ? "border-vg-accent bg-[var(--vg-selection)] text-vg-accent"
          : "border-transparent text-vg-text-secondary hover:bg-vg-bg-tertiary"
      } ${className}`}
    >
      {children}
    </button>
  );
}

// Drawn by the page, not the platform: a native drop-down takes the desktop theme's colours.
const dropDown =
  "h-[22px] shrink-0 appearance-none rounded-[3px] border border-vg-border bg-vg-bg-tertiary pl-[4px] pr-[12px] text-[11px] text-vg-text outline-none";

function DropDown({ className = "", children, ...rest }: React.SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <span className="relative flex shrink-0 items-center">
      <select {...rest} className={`${dropDown} ${className}`}>
        {children}
      </select>
      <span aria-hidden="true" className="pointer-events-none absolute right-[3px] text-[8px] text-vg-text-muted">
        ▼
      </span>
    </span>
  );
}

const cellActions = (
  <>
    <Toggle title="Merge Cells" onClick={() => sendMarkingDirty("mergeCells")}>
      ⬚M
    </Toggle>
    <Toggle title="Unmerge Cells" onClick={() => sendMarkingDirty("unmergeCells")}>
      ⬚U
    </Toggle>
    {/* Styles are saved with the workbook, so clearing them is an unsaved change too. */}
    <Toggle title="Clear Formatting" onClick={() => sendMarkingDirty("clearFormat")}>
      ✕
    </Toggle>
  </>
);

export default function FormatToolbar() {
  useRenderTiming("formatToolbar");
  // Compared as text, so a publish that leaves the active cell's style as it was does not redraw.
  const styleText = useMirror((s) => JSON.stringify(s.workbook?.activeStyle ?? null));
  const painter = useMirror((s) => s.workbook?.formatPainterActive === true);
  const style = useMemo(() => (JSON.parse(styleText) ?? {}) as ShownStyle, [styleText]);
  const presets = usePresets();

  const family = style.fontFamily ?? defaults.fontFamily;
  const size = style.fontSize ?? defaults.fontSize;
  const rotation = style.textRotation ?? 0;
  const format = style.numberFormat ?? "";

  return (
    <div
      role="toolbar"
      aria-label="Format"
      data-testid="format-toolbar"
      className="flex h-[30px] shrink-0 items-center gap-[4px] overflow-x-auto border-b border-vg-border bg-vg-bg-secondary px-[8px]"
    >
      <DropDown
        title="Font Family"
        aria-label="Font Family"
        
        value={family}
        onChange={(e) => applyFormat({ fontFamily: e.target.value })}
      >
        {!fontFamilies.includes(family) && <option value={family}>{family}</option>}
        {fontFamilies.map((f) => (
          <option key={f} value={f}>
            {f}
          </option>
        ))}
      </DropDown>
      <DropDown
        title="Font Size"
        aria-label="Font Size"
        className="w-[44px]"
        value={String(size)}
        onChange={(e) => applyFormat({ fontSize: parseInt(e.target.value, 10) })}
      >
        {!fontSizes.includes(size) && <option value={String(size)}>{size}</option>}
        {fontSizes.map((n) => (
          <option key={n} value={String(n)}>
            {n}
          </option>
        ))}
      </DropDown>
      {separator}
      <Toggle active={style.bold === true} onClick={() => applyFormat({ bold: !style.bold })} className="font-bold">
        B
      </Toggle>
      <Toggle active={style.italic === true} onClick={() => applyFormat({ italic: !style.italic })} className="italic">
        I
      </Toggle>
      <Toggle
        active={style.underline === true}
        onClick={() => applyFormat({ underline: !style.underline })}
        className="underline"
      >
        U
      </Toggle>
      <Toggle
        title="Strikethrough"
        active={style.strikethrough === true}
        onClick={() => applyFormat({ strikethrough: !style.strikethrough })}
        className="line-through"
      >
        S
      </Toggle>
      {separator}
      {(
        [
          ["≡L", "Align Left", "left"],
          ["≡C", "Align Center", "center"],
          ["≡R", "Align Right", "right"],
        ] as const
      ).map(([text, title, align]) => (
        <Toggle key={align} title={title} active={style.align === align} onClick={() => applyFormat({ align })}>
          {text}
        </Toggle>
      ))}
      {separator}
      <DropDown
        title="Number Format"
        aria-label="Number Format"
        className="w-[90px]"
        value={format}
        onChange={(e) => applyFormat({ numberFormat: e.target.value })}
      >
        {!presets.some((p) => p.format === format) && <option value={format}>{format}</option>}
        {presets.map((p) => (
          <option key={p.label} value={p.format}>
            {p.label}
          </option>
        ))}
      </DropDown>
      {separator}
      <label title="Text Color" className="flex shrink-0 items-center gap-[2px] text-[12px] text-vg-text-secondary">
        A
        <input
          type="color"
          aria-label="Text Color"
          className="h-[18px] w-[20px] cursor-pointer border-0 bg-transparent p-0"
          value={chooserColour(style.textColor, defaults.textColor)}
          onChange={(e) => applyFormat({ textColor: e.target.value })}
        />
      </label>
      <label title="Background Color" className="flex shrink-0 items-center gap-[2px] text-[12px] text-vg-text-secondary">
        BG
        <input
          type="color"
          aria-label="Background Color"
          className="h-[18px] w-[20px] cursor-pointer border-0 bg-transparent p-0"
          value={chooserColour(style.bgColor, defaults.bgColor)}
          onChange={(e) => applyFormat({ bgColor: e.target.value })}
        />
      </label>
      {separator}
      <BorderPicker />
      <Toggle title="Word Wrap" active={style.wrap === true} onClick={() => applyFormat({ wrap: !style.wrap })}>
        ↩
      </Toggle>
      <DropDown
        title="Text Rotation"
        aria-label="Text Rotation"
        className="w-[44px]"
        value={String(rotation)}
        onChange={(e) => {
          const degrees = Number(e.target.value);
          // No rotation is stored as no field at all.
          applyFormat({ textRotation: degrees === 0 ? null : degrees });
        }}
      >
        {!rotations.some(([, n]) => n === rotation) && <option value={String(rotation)}>{rotation}°</option>}
        {rotations.map(([label, n]) => (
          <option key={label} value={String(n)}>
            {label}
          </option>
        ))}
      </DropDown>
      <Toggle title="Increase Indent" onClick={() => applyFormat({ indent: steppedIndent(style.indent, 1) })}>
        ⇥
      </Toggle>
      <Toggle title="Decrease Indent" onClick={() => applyFormat({ indent: steppedIndent(style.indent, -1) })}>
        ⇤
      </Toggle>
      {separator}
      <Toggle
        title={painter ? "Cancel Format Painter (Esc)" : "Format Painter — copy formatting from selected cell"}
        active={painter}
        className="vg-emoji"
        onClick={() => send(painter ? "cancelFormatPainter" : "copyFormatPainter")}
      >
        🖌
      </Toggle>
      {separator}
      {cellActions}
      <RenderEnd name="formatToolbar" />
    </div>
  );
}
