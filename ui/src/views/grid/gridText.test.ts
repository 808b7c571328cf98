import { describe, expect, it } from "vitest";
import {
  announcementFor,
  barPartial,
  columnToLetters,
  editorPartial,
  formatStatistic,
  insertSuggestion,
  isOpenableLink,
  parseNameBox,
  shrinkFontSize,
  suggestionsFor,
} from "./gridText";

describe("names", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [34, "AI"],
    [701, "ZZ"],
    [702, "AAA"],
  ])("column %i is %s", (col, letters) => expect(columnToLetters(col)).toBe(letters));

  it.each([
    ["b10", { row: 9, col: 1 }],
    ["  zz1 ", { row: 0, col: 701 }],
    ["A1000000", { row: 999_999, col: 0 }],
    ["10B", null],
    ["", null],
    ["A0", null],
    ["AAA1", null], // past ZZ
    ["A1000001", null],
    ["A1:B2", null],
  ])("name box %j", (text, expected) => expect(parseNameBox(text)).toEqual(expected));
});

describe("function name completion", () => {
  it.each([
    ["=SU", "SU", "SU"],
    ["=1+su", "SU", "SU"],
    ["=A1", "", "A1"],
    ["=SUM(B12", "", "B12"],
    ["=CEILING.", "", ""],
    ["SU", "", ""],
    ["=MAX(a,co", "CO", "CO"],
  ])("%j: editor %j, formula bar %j", (text, editor, bar) => {
    expect(editorPartial(text)).toBe(editor);
    expect(barPartial(text)).toBe(bar);
  });

  it("offers the first eight catalogue names and inserts with a parenthesis", () => {
    const names = ["SUM", "AVERAGE", "SUMPRODUCT", "SUBSTITUTE", "SUMIF", "SUBTOTAL", "SUMXMY2", "SUMX2MY2", "SUMX2PY2", "SUMIFS"];
    const catalog = names.map((name) => ({ name, args: "", desc: "" }));
    expect(suggestionsFor(catalog, "SU").map((e) => e.name)).toEqual(names.filter((n) => n !== "AVERAGE").slice(0, 8));
    expect(suggestionsFor(catalog, "")).toEqual([]);
    expect(insertSuggestion("=1+su", 2, "SUM")).toBe("=1+SUM(");
  });
});

describe("status bar and painting", () => {
  it.each([
    [7, "7"],
    [1234567, "1,234,567"],
    [1 / 3, "0.3333"],
    [1.75, "1.75"],
    [-2.5, "-2.5"],
  ])("statistic %d reads %s", (value, text) => expect(formatStatistic(value, "en-US")).toBe(text));

  it.each([
    [96, "1234567890", undefined, 12],
    [50, "1234567890", undefined, 7],
    [96, "x", undefined, 12],
    [96, "x", 20, 20],
    [40, "a very long text indeed", 12, 6],
  ])("shrink to fit in %i px of %j", (width, text, size, expected) =>
    expect(shrinkFontSize(width, text, size)).toBe(expected),
  );

  it("speaks empty cells as empty and values unformatted", () => {
    expect(announcementFor(0, 0, "")).toBe("A1, empty");
    expect(announcementFor(9, 1, "0.1")).toBe("B10, 0.1");
  });

  it.each([
    ["https://example.com", true],
    ["mailto:a@b.c", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
  ])("link %s opens: %s", (address, opens) => expect(isOpenableLink(address)).toBe(opens));
});
