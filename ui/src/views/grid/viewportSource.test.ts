import { describe, expect, it } from "vitest";
import { ViewportSource, covers, requestWindow, type PixelWindow } from "./viewportSource";
import type { Viewport } from "./types";

function reply(sheetId: string, tag: number): Viewport {
  return { sheetId, tag } as unknown as Viewport;
}

describe("viewport replies", () => {
  it("asks once for a window around the screen and paints from it while scrolling inside", async () => {
    const asked: PixelWindow[] = [];
    let arrived = 0;
    const source = new ViewportSource(
      async (w) => {
        asked.push(w);
        return reply("s1", asked.length);
      },
      () => arrived++,
    );
    const screen = { top: 1000, left: 0, width: 800, height: 600 };
    expect(source.get("k1", "s1", screen)).toBeNull();
    expect(source.get("k1", "s1", screen)).toBeNull(); // the same window is not asked twice
    await Promise.resolve();
    await Promise.resolve();
    expect(asked).toEqual([{ top: 700, left: 0, width: 1200, height: 1200 }]);
    expect(arrived).toBe(1);
    // A quarter screen further down is still covered.
    expect(source.get("k1", "s1", { ...screen, top: 1150 })).toEqual(reply("s1", 1));
    // Only the window a screen further down is asked, ahead of the scrolling.
    expect(asked.slice(1)).toEqual([requestWindow({ ...screen, top: 1750 })]);

    // After an edit (new key) the old reply stays on screen until the new one comes.
    expect(source.get("k2", "s1", screen)).toEqual(reply("s1", 1));
    await Promise.resolve();
    await Promise.resolve();
    expect(source.get("k2", "s1", screen)).toEqual(reply("s1", 3));
    // Another sheet never shows this sheet's cells.
    expect(source.get("k3", "s2", screen)).toBeNull();
  });

  it("asks ahead in the direction the view moves, so the next screen is there when it comes", async () => {
    const asked: PixelWindow[] = [];
    let arrived = 0;
    const source = new ViewportSource(
      async (w) => {
        asked.push(w);
        return reply("s1", asked.length);
      },
      () => arrived++,
    );
    const screen = { top: 0, left: 0, width: 800, height: 600 };
    source.get("k1", "s1", screen);
    await Promise.resolve();
    await Promise.resolve();
    expect(arrived).toBe(1);
    // Moving down within the first reply asks for the window around the screen below.
    expect(source.get("k1", "s1", { ...screen, top: 100 })).toEqual(reply("s1", 1));
    await Promise.resolve();
    await Promise.resolve();
    expect(asked[1]).toEqual({ top: 400, left: 0, width: 1200, height: 1200 });
    // That reply changes nothing on screen, so the grid is not told.
    expect(arrived).toBe(1);
    // A screen further down is painted from it at once.
    expect(source.get("k1", "s1", { ...screen, top: 676 })).toEqual(reply("s1", 2));
    // Standing still asks nothing more.
    const count = asked.length;
    source.get("k1", "s1", { ...screen, top: 676 });
    expect(asked.length).toBe(count);
  });

  it("paints from a reply asked for early when it shows the state the grid is at", () => {
    const asked: PixelWindow[] = [];
    const source = new ViewportSource(
      async (w) => {
        asked.push(w);
        return reply("s1", 9);
      },
      () => {},
    );
    const early = { ...reply("s1", 1), paintKey: "k1" };
    source.offer({ top: 0, left: 0, width: 1800, height: 1200 }, early);
    expect(source.get("k1", "s1", { top: 0, left: 0, width: 800, height: 600 })).toBe(early);
    expect(asked).toEqual([]);
    // Another state asks afresh.
    source.get("k2", "s1", { top: 0, left: 0, width: 800, height: 600 });
    expect(asked.length).toBe(1);
  });

  it("requests never reach above or left of the sheet", () => {
    expect(requestWindow({ top: 100, left: 50, width: 800, height: 600 })).toEqual({ top: 0, left: 0, width: 1250, height: 1000 });
    expect(covers({ top: 0, left: 0, width: 100, height: 100 }, { top: 0, left: 0, width: 100, height: 101 })).toBe(false);
  });
});
