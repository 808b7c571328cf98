import { describe, expect, it } from "vitest";
import { mergeDrawings, type ChartDrawing } from "./chartDrawings";

const drawing = (id: string, version: number, svg = `<svg>${id}${version}</svg>`): ChartDrawing => ({
  id,
  title: "Chart",
  x: 100,
  y: 50,
  width: 400,
  drawWidth: 400,
  drawHeight: 280,
  legendPosition: "bottom",
  legend: [],
  options: {} as ChartDrawing["options"],
  version,
  svg,
});
const sent = (id: string, version: number, withSvg: boolean) => {
  const { svg, ...rest } = drawing(id, version);
  return withSvg ? { ...rest, svg } : rest;
};

describe("mergeDrawings", () => {
  const held = [drawing("a", 1), drawing("b", 2)];
  it.each([
    ["keeps the held drawing of an unmoved chart", [sent("a", 1, false), sent("b", 3, true)], ["a1", "b3"], [true, false]],
    ["follows the order and the deletions it is sent", [sent("b", 2, false)], ["b2"], [true]],
    ["takes a drawing sent again", [sent("a", 1, true)], ["a1"], [false]],
  ])("%s", (_, charts, versions, same) => {
    const out = mergeDrawings(held, { sheetId: "s", charts })!;
    expect(out.map((d) => `${d.id}${d.version}`)).toEqual(versions);
    expect(out.map((d) => held.includes(d))).toEqual(same);
  });
  it("answers null when a moved drawing did not come", () => {
    expect(mergeDrawings(held, { sheetId: "s", charts: [sent("a", 5, false)] })).toBeNull();
    expect(mergeDrawings([], { sheetId: "s", charts: [sent("c", 1, false)] })).toBeNull();
  });
});
