// The command bar: the upper row with the mark, undo and redo, the tab buttons and the window buttons;
// the lower row with the selected tab's groups of controls. It reads only what it draws from the mirror,
// so moving the active cell does not redraw it.
import { useState } from "react";
import type { AppSnapshot } from "../../app/appState";
import { useMirror } from "../../app/mirror";
import { runNamedAction } from "../../app/laterActions";
import { send } from "../grid/inOrder";
import { ChevronDown, RotateCcw, Search, SettingsIcon } from "../icons";
import { RenderEnd, useRenderTiming } from "../renderTiming";
import { labelOf, ribbonTabs, shownTab, type RibbonControl, type RibbonState } from "./ribbonTabs";

function Separator() {
  return <div className="mx-[6px] h-[18px] w-px shrink-0 bg-vg-border" aria-hidden="true" />;
}

function IconButton({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled?: boolean;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className="flex h-[28px] w-[28px] shrink-0 items-center justify-center rounded text-vg-text-secondary hover:bg-vg-bg-tertiary hover:text-vg-text disabled:cursor-default disabled:opacity-50 disabled:hover:bg-transparent"
    >
      {children}
    </button>
  );
}

function ControlButton({ control, state }: { control: RibbonControl; state: RibbonState }) {
  const label = labelOf(control, state);
  const active = control.active?.(state) === true;
  const Icon = control.icon;
  return (
    <button
      type="button"
      title={control.title ?? label}
      data-testid={control.testId}
      aria-pressed={control.active ? active : undefined}
      onClick={() => control.onClick(state)}
      className={`flex h-[28px] shrink-0 items-center gap-[5px] rounded border px-[8px] text-[11.5px] hover:border-vg-accent ${
        active ? "border-vg-accent bg-vg-accent/10 text-vg-accent-on-tint" : "border-transparent text-vg-text"
      }`}
    >
      <Icon size={14} />
      <span className="whitespace-nowrap">{label}</span>
    </button>
  );
}

export default function Ribbon() {
  useRenderTiming("ribbon");
  const app = useMirror((s) => s.app) as AppSnapshot;
  const canUndo = useMirror((s) => s.workbook?.canUndo === true);
  const canRedo = useMirror((s) => s.workbook?.canRedo === true);
  const [selected, setSelected] = useState("data");
  const state: RibbonState = { app };
  const tab = shownTab(ribbonTabs, selected);
  const lensOn = app.showCellLens;

  return (
    <div className="flex flex-col bg-vg-bg-secondary" data-testid="ribbon">
      <div className="flex h-[36px] items-center border-b border-vg-border px-[8px]">
        <div className="flex shrink-0 items-center gap-[6px]" aria-hidden="true">
          <span className="h-[16px] w-[3px] rounded-sm bg-vg-accent" />
          <span className="font-code text-[9px] font-bold uppercase tracking-[0.2em] text-vg-text-muted">Vevi</span>
        </div>
        <Separator />
        <IconButton label="Undo (Ctrl+Z)" disabled={!canUndo} onClick={() => send("undo")}>
          <RotateCcw size={15} />
        </IconButton>
        <IconButton label="Redo (Ctrl+Y)" disabled={!canRedo} onClick={() => send("redo")}>
          <RotateCcw size={15} style={{ transform: "scaleX(-1)" }} />
        </IconButton>
        <Separator />
        <div role="tablist" aria-label="Ribbon tabs" className="flex min-w-0 flex-1 items-center overflow-x-auto">
          {ribbonTabs.map((t) => {
            const isSelected = t.id === tab.id;
            return (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={isSelected}
                onClick={() => setSelected(t.id)}
                className={`relative flex h-[28px] shrink-0 items-center gap-[6px] px-[12px] text-[10.5px] uppercase tracking-[0.08em] ${
                  isSelected
                    ? "bg-vg-accent/10 font-bold text-vg-accent-on-tint"
                    : "font-semibold text-vg-text-secondary hover:bg-vg-bg-tertiary"
                }`}
              >
                {t.id === "audit" && (
                  <span
                    title={lensOn ? "Inspection mode live" : "Inspection hub"}
                    data-testid="audit-dot"
                    className={`inline-block h-[6px] w-[6px] rounded-full ${
                      lensOn ? "bg-vg-accent shadow-[0_0_6px_var(--vg-accent-glow)]" : "border border-vg-text-muted"
                    }`}
                  />
                )}
                {t.label}
                {isSelected && (
                  <span className="absolute inset-x-0 bottom-0 h-[2px] bg-vg-accent shadow-[0_0_6px_var(--vg-accent-glow)]" />
                )}
              </button>
            );
          })}
        </div>
        <Separator />
        <IconButton label="Find & Replace (Ctrl+F)" onClick={() => runNamedAction("toggleFindReplace")}>
          <Search size={15} />
        </IconButton>
        <IconButton label="Settings (Ctrl+,)" onClick={() => runNamedAction("toggleSettings")}>
          <SettingsIcon size={15} />
        </IconButton>
        <IconButton label="Help (F1)" onClick={() => runNamedAction("toggleHelp")}>
          <ChevronDown size={15} />
        </IconButton>
      </div>
      <div
        role="tabpanel"
        aria-label={tab.label}
        className="flex min-h-[44px] items-stretch overflow-x-auto border-b border-vg-border px-[4px]"
      >
        {tab.groups.map((group, i) => {
          const controls = group.controls.filter((c) => !c.when || c.when(state));
          return (
            <div
              key={group.label}
              role="group"
              aria-label={group.label}
              className={`flex shrink-0 flex-col items-center justify-center px-[8px] py-[3px] ${
                i > 0 ? "border-l border-vg-border" : ""
              }`}
            >
              <div className="flex items-center gap-[2px]">
                {controls.map((control) => (
                  <ControlButton key={labelOf(control, state)} control={control} state={state} />
                ))}
              </div>
              <div className="mt-[1px] text-[8.5px] leading-[12px] uppercase tracking-[0.06em] text-vg-text-muted">{group.label}</div>
            </div>
          );
        })}
      </div>
      <RenderEnd name="ribbon" />
    </div>
  );
}
