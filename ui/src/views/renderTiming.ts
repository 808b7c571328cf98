// How long the last renders of a view took, from the start of its render to its commit, kept in a small
// ring per view so the page benchmark can read them (window.__vgRenderTimes) without the timeline growing.
import { useLayoutEffect } from "react";

const kept = 256;
const times: Record<string, number[]> = {};
if (typeof window !== "undefined") (window as unknown as { __vgRenderTimes: typeof times }).__vgRenderTimes = times;

export function useRenderTiming(name: string): void {
  const start = performance.now();
  useLayoutEffect(() => {
    const list = (times[name] ??= []);
    list.push(performance.now() - start);
    if (list.length > kept) list.shift();
  });
}
