// Where the grid's cells come from: replies of the core's `viewport` query for pixel windows larger than
// what is on screen, kept so that scrolling within them paints at once. A window that is not covered
// asks the core once; until the reply comes the nearest older reply of the same sheet stays on screen.
import type { Viewport } from "./types";

export type PixelWindow = { top: number; left: number; width: number; height: number };

type Entry = { key: string; window: PixelWindow; reply: Viewport };

// Replies kept per paint key; older ones are dropped first.
export const keptReplies = 6;

export function covers(outer: PixelWindow, inner: PixelWindow): boolean {
  return (
    inner.top >= outer.top &&
    inner.left >= outer.left &&
    inner.top + inner.height <= outer.top + outer.height &&
    inner.left + inner.width <= outer.left + outer.width
  );
}

// The window asked for when `visible` is not covered: half a screen more on each side.
export function requestWindow(visible: PixelWindow): PixelWindow {
  const top = Math.max(0, visible.top - visible.height / 2);
  const left = Math.max(0, visible.left - visible.width / 2);
  return {
    top,
    left,
    height: visible.top + visible.height * 1.5 - top,
    width: visible.left + visible.width * 1.5 - left,
  };
}

export class ViewportSource {
  private entries: Entry[] = [];
  private pending: { key: string; window: PixelWindow }[] = [];

  constructor(
    private readonly fetch: (window: PixelWindow) => Promise<Viewport>,
    private readonly arrived: () => void,
  ) {}

  // The reply to paint `visible` with, asking the core when none of this key covers it. `sheetId`
  // keeps replies of another sheet off the screen while a new one is on its way.
  get(key: string, sheetId: string, visible: PixelWindow): Viewport | null {
    const hit = this.entries.find((e) => e.key === key && covers(e.window, visible));
    if (hit) return hit.reply;
    if (!this.pending.some((p) => p.key === key && covers(p.window, visible))) this.ask(key, visible);
    const fallback = this.entries.find((e) => e.reply.sheetId === sheetId);
    return fallback?.reply ?? null;
  }

  private ask(key: string, visible: PixelWindow): void {
    const window = requestWindow(visible);
    const request = { key, window };
    this.pending.push(request);
    this.fetch(window)
      .then((reply) => {
        // Newest first; replies of an older key go once the new key has one.
        this.entries = [{ key, window, reply }, ...this.entries.filter((e) => e.key === key)].slice(0, keptReplies);
        this.arrived();
      })
      .catch(() => {})
      .finally(() => {
        this.pending = this.pending.filter((p) => p !== request);
      });
  }
}
