// "Cell Styles": the built-in named styles in four groups and the user's own, each applied to the
// selection with one click; the active cell's formatting can be saved as a new named style. The user's
// styles live in the program's own storage, apart from any workbook.
import { useEffect, useRef, useState } from "react";
import { act } from "../../app/actions";
import { useMirror } from "../../app/mirror";
import { inOrder } from "../grid/inOrder";
import type { Paint } from "../grid/types";
import { Check, Palette, Plus, Trash2, X } from "../icons";

type NamedStyle = { name: string; style: Paint };
type Group = { caption: string; styles: NamedStyle[] };

// How long the check mark stays on a preset just applied.
const checkMs = 1500;

const themeColours = {
  dark: { box: "#111827", text: "#f3f4f6", border: "#374151", muted: "#9ca3af", previewBg: "#1f2937", previewText: "#e5e7eb", previewBorder: "#4b5563" },
  light: { box: "#ffffff", text: "#111827", border: "#e5e7eb", muted: "#6b7280", previewBg: "#ffffff", previewText: "#111827", previewBorder: "#d1d5db" },
};

function Preset({
  named,
  custom,
  checked,
  colours,
  onApply,
  onDelete,
}: {
  named: NamedStyle;
  custom: boolean;
  checked: boolean;
  colours: (typeof themeColours)["dark"];
  onApply: () => void;
  onDelete: () => void;
}) {
  const s = named.style;
  return (
    <div className="group relative">
      <button
        type="button"
        title={named.name}
        onClick={onApply}
        className="flex w-full flex-col items-stretch gap-[4px] rounded p-[4px] hover:bg-black/10"
      >
        <span
          className="relative flex h-[36px] items-center justify-center overflow-hidden rounded-[3px] border"
          style={{
            background: s.bgColor ?? colours.previewBg,
            color: s.textColor ?? colours.previewText,
            borderColor: colours.previewBorder,
            fontWeight: s.bold ? 700 : 400,
            fontStyle: s.italic ? "italic" : "normal",
            textDecoration: s.underline ? "underline" : "none",
            fontSize: Math.min(s.fontSize ?? 12, 12),
          }}
        >
          AaBbCc
          {checked && (
            <span
              data-testid="style-applied"
              className="absolute inset-0 flex items-center justify-center bg-green-600/80 text-white"
            >
              <Check size={16} />
            </span>
          )}
        </span>
        <span className="truncate text-[11px]" style={{ color: colours.text }}>
          {named.name}
        </span>
      </button>
      {custom && (
        <button
          type="button"
          aria-label={`Delete ${named.name}`}
          title={`Delete ${named.name}`}
          onClick={(e) => {
            e.stopPropagation();
            onDelete();
          }}
          className="absolute right-[2px] top-[2px] hidden rounded bg-red-600 p-[2px] text-white group-hover:block"
        >
          <Trash2 size={11} />
        </button>
      )}
    </div>
  );
}

export default function CellStylePresetsDialog({ onClose }: { onClose: () => void }) {
  const dark = useMirror((s) => s.app?.settings.theme) === "dark";
  const colours = dark ? themeColours.dark : themeColours.light;
  const [groups, setGroups] = useState<Group[]>([]);
  const [custom, setCustom] = useState<NamedStyle[]>([]);
  const [checked, setChecked] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);

  // Read once per opening.
  useEffect(() => {
    act("builtInCellStyleGroups")
      .then((g) => setGroups(g as Group[]))
      .catch(() => {});
    act("getCustomCellStyles")
      .then((list) => setCustom(list as NamedStyle[]))
      .catch(() => {});
    return () => window.clearTimeout(timer.current);
  }, []);

  const apply = async (key: string, style: Paint) => {
    const reply = (await inOrder(() => act("applyStyle", { style })).catch(() => null)) as { applied?: boolean } | null;
    act("setDirty", { dirty: true }).catch(() => {});
    // The mark says the style went on; a refusal shows only the protection message.
    if (!reply?.applied) return;
    setChecked(key);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setChecked(null), checkMs);
  };

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    const reply = (await inOrder(() => act("addCustomCellStyle", { name: trimmed })).catch(() => null)) as
      | NamedStyle[]
      | { error: string }
      | null;
    if (!reply) return;
    if (!Array.isArray(reply)) {
      setError(reply.error);
      return;
    }
    setCustom(reply);
    setName("");
    setError(null);
    setCreating(false);
  };

  const remove = async (styleName: string) => {
    const reply = await act("deleteCustomCellStyle", { name: styleName }).catch(() => null);
    if (Array.isArray(reply)) setCustom(reply as NamedStyle[]);
  };

  const shown: (Group & { custom?: boolean })[] = [...groups];
  if (custom.length > 0) shown.push({ caption: "Custom Styles", styles: custom, custom: true });

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/40">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Cell Styles"
        className="flex max-h-[85vh] w-[520px] flex-col rounded-[8px] border shadow-xl"
        style={{ background: colours.box, color: colours.text, borderColor: colours.border }}
      >
        <div className="flex items-center justify-between border-b px-[16px] py-[10px]" style={{ borderColor: colours.border }}>
          <h2 className="flex items-center gap-[8px] text-[14px] font-semibold">
            <Palette size={18} className="text-vg-accent" />
            Cell Styles
          </h2>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded p-1 hover:bg-black/10">
            <X size={16} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-[16px] py-[12px]">
          {shown.map((group) => (
            <section key={group.caption} aria-label={group.caption} className="mb-[12px]">
              <h3 className="mb-[4px] text-[11px] [font-variant:small-caps]" style={{ color: colours.muted }}>
                {group.caption}
              </h3>
              <div className="grid grid-cols-4 gap-[6px]">
                {group.styles.map((named, i) => {
                  const key = `${group.caption}/${i}`;
                  return (
                    <Preset
                      key={key}
                      named={named}
                      custom={group.custom === true}
                      checked={checked === key}
                      colours={colours}
                      onApply={() => apply(key, named.style)}
                      onDelete={() => remove(named.name)}
                    />
                  );
                })}
              </div>
            </section>
          ))}
          {creating ? (
            <div className="mt-[8px] rounded border p-[10px]" style={{ borderColor: colours.border }}>
              <div className="text-[12px] font-semibold">New Custom Style</div>
              <p className="mb-[6px] text-[11px]" style={{ color: colours.muted }}>
                Creates a style from the currently active cell's formatting.
              </p>
              <input
                autoFocus
                aria-label="Style name"
                placeholder="Style name"
                value={name}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") save();
                }}
                className="mb-[6px] w-full rounded border px-[6px] py-[3px] text-[12px] outline-none"
                style={{ background: colours.previewBg, color: colours.text, borderColor: colours.previewBorder }}
              />
              {error && (
                <p role="alert" className="mb-[6px] text-[11px] text-red-500">
                  {error}
                </p>
              )}
              <div className="flex gap-[6px]">
                <button
                  type="button"
                  disabled={name.trim() === ""}
                  onClick={save}
                  className="rounded bg-vg-accent px-[10px] py-[3px] text-[12px] text-vg-accent-foreground disabled:opacity-50"
                >
                  Save
                </button>
                <button
                  type="button"
                  onClick={() => {
                    setCreating(false);
                    setError(null);
                  }}
                  className="rounded border px-[10px] py-[3px] text-[12px]"
                  style={{ borderColor: colours.border }}
                >
                  Cancel
                </button>
              </div>
            </div>
          ) : (
            <button
              type="button"
              onClick={() => setCreating(true)}
              className="mt-[8px] flex items-center gap-[4px] text-[12px] text-vg-accent hover:underline"
            >
              <Plus size={14} />
              Create Custom Style from Active Cell
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
