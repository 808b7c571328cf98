// Where the grid's cells come from: replies of the core's `viewport` query for pixel windows larger than
// what is on screen, kept so that scrolling within them paints at once. A window that is not covered
// asks the core once; until the reply comes the nearest older reply of the same sheet stays on screen.
// While the view moves, the window one screen further in the same direction is asked ahead, so that
// scrolling on finds its cells already there.
import type { Paint, Viewport } from "./types";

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

// The screen one screen on from `visible` in the direction it moved from `before` (null when it did not).
export function screenAhead(before: PixelWindow, visible: PixelWindow): PixelWindow | null {
  const dy = Math.sign(visible.top - before.top);
  const dx = Math.sign(visible.left - before.left);
  if (dx === 0 && dy === 0) return null;
  return {
    ...visible,
    top: Math.max(0, visible.top + dy * visible.height),
    left: Math.max(0, visible.left + dx * visible.width),
  };
}

// Paint records already met, by their text: equal records of different replies become one object, so a
// cell whose paint did not change is seen to be unchanged.
const knownPaints = new Map<string, Paint>();
const maxKnownPaints = 4096;

function sharePaints(reply: Viewport): void {
  if (!Array.isArray(reply.paints)) return;
  if (knownPaints.size > maxKnownPaints) knownPaints.clear();
  reply.paints = reply.paints.map((paint) => {
    const text = JSON.stringify(paint);
    const known = knownPaints.get(text);
    if (known) return known;
    knownPaints.set(text, paint);
    return paint;
  });
}

export class ViewportSource {
  private entries: Entry[] = [];
  private pending: { key: string; window: PixelWindow }[] = [];
  // What the last call painted with, and its screen.
  private served: Entry | null = null;
  private last: PixelWindow | null = null;
  private lastKey = "";

  constructor(
    private readonly fetch: (window: PixelWindow) => Promise<Viewport>,
    private readonly arrived: () => void,
  ) {}

  // Takes a reply asked for without a key (the first cells, asked before the workbook view is known); it
  // serves the state it names.
  offer(window: PixelWindow, reply: Viewport): void {
    if (reply.paintKey === undefined) return;
    sharePaints(reply);
    this.entries = [{ key: reply.paintKey, window, reply }, ...this.entries].slice(0, keptReplies);
  }

  // Whether the reply the last call answered covers the screen it was asked for.
  get covering(): boolean {
    return this.served !== null;
  }

  // The reply to paint `visible` with, asking the core when none of this key covers it. `sheetId`
  // keeps replies of another sheet off the screen while a new one is on its way.
  get(key: string, sheetId: string, visible: PixelWindow): Viewport | null {
    const before = key === this.lastKey ? this.last : null;
    this.last = visible;
    this.lastKey = key;
    // The reply on screen is kept while it covers, so the cells drawn from it stay the same.
    const served = this.served;
    const hit =
      served && served.key === key && covers(served.window, visible) && this.entries.includes(served)
        ? served
        : this.entries.find((e) => e.key === key && covers(e.window, visible));
    if (!hit) this.askFor(key, visible);
    const ahead = before && screenAhead(before, visible);
    if (ahead) this.askFor(key, ahead);
    this.served = hit ?? null;
    if (hit) return hit.reply;
    const fallback = this.entries.find((e) => e.reply.sheetId === sheetId);
    return fallback?.reply ?? null;
  }

  private askFor(key: string, visible: PixelWindow): void {
    const known = (w: { key: string; window: PixelWindow }) => w.key === key && covers(w.window, visible);
    if (this.entries.some(known) || this.pending.some(known)) return;
    const window = requestWindow(visible);
    const request = { key, window };
    this.pending.push(request);
    this.fetch(window)
      .then((reply) => {
        // A reply for a key that has been replaced since it was asked for is of no use.
        if (key !== this.lastKey) return;
        sharePaints(reply);
        // Newest first; replies of an older key go once the new key has one.
        this.entries = [{ key, window, reply }, ...this.entries.filter((e) => e.key === key)].slice(0, keptReplies);
        // A reply asked ahead changes nothing on screen while the one there still covers it.
        const shown = this.served && this.last && this.served.key === key && covers(this.served.window, this.last);
        if (!shown) this.arrived();
      })
      .catch(() => {})
      .finally(() => {
        this.pending = this.pending.filter((p) => p !== request);
      });
  }
}
