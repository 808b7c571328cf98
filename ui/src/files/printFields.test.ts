import { describe, expect, it } from "vitest";
import { clampPreviewPage, parseMargin, parsePercent, stepPreviewZoom } from "./printFields";

describe("print dialog fields", () => {
  it.each([
    ["0.3", 0.3],
    ["1.25in", 1.25],
    ["", 0],
    ["abc", 0],
    ["-1", -1],
    ["7", 7],
  ])("margin %j reads as %d", (text, value) => expect(parseMargin(text)).toBe(value));

  it.each([
    ["1000", 400],
    ["5", 10],
    ["75", 75],
    ["letters", 100],
    ["", 100],
    ["150.5", 150.5],
  ])("percent %j reads as %d", (text, value) => expect(parsePercent(text)).toBe(value));
});

describe("print preview paging and zoom", () => {
  it("zooming out from 0.75 five times stops at 0.25, zooming in stops at 2", () => {
    let zoom = 0.75;
    const seen: number[] = [];
    for (let i = 0; i < 5; i++) seen.push((zoom = stepPreviewZoom(zoom, -1)));
    expect(seen).toEqual([0.65, 0.55, 0.45, 0.35, 0.25]);
    for (let i = 0; i < 30; i++) zoom = stepPreviewZoom(zoom, 1);
    expect(zoom).toBe(2);
    expect(stepPreviewZoom(1.95, 1)).toBe(2);
  });

  it.each([
    [5, 3, 3],
    [2, 3, 2],
    [4, 0, 1],
    [0, 3, 1],
  ])("page %d of a new total %d shows page %d", (page, total, shown) =>
    expect(clampPreviewPage(page, total)).toBe(shown));
});
