// How the last renders of a view went, kept in a small ring per view so the page benchmark can read them
// (window.__vgRenderTimes) without the timeline growing. Each entry holds when the render started, the time
// to the commit (which takes in every other view redrawn with it, and the commit of them all), and, for a
// view that ends in `RenderEnd`, its own render: from its start to its last child.
import { useLayoutEffect } from "react";

type RenderTime = { start: number; toCommit: number; own?: number };

const kept = 256;
const times: Record<string, RenderTime[]> = {};
const started: Record<string, number> = {};
const ownTimes: Record<string, number | undefined> = {};
if (typeof window !== "undefined") (window as unknown as { __vgRenderTimes: typeof times }).__vgRenderTimes = times;

export function useRenderTiming(name: string): void {
  const start = performance.now();
  started[name] = start;
  ownTimes[name] = undefined;
  useLayoutEffect(() => {
    const list = (times[name] ??= []);
    list.push({ start, toCommit: performance.now() - start, own: ownTimes[name] });
    if (list.length > kept) list.shift();
  });
}

// The view's last child: rendered once everything else in the view has been, so it marks the end of the
// view's own render. Never memoised, so it renders whenever the view does.
export function RenderEnd({ name }: { name: string }): null {
  ownTimes[name] = performance.now() - started[name];
  return null;
}
