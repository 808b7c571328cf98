import { describe, expect, it } from "vitest";
import { wholeNumber } from "./Settings";

describe("wholeNumber", () => {
  it.each([
    ["25", 0, 25],
    ["25.9", 0, 25],
    [" 7 ", 0, 7],
    ["-3", 0, -3],
    ["", 30, 30],
    ["abc", 0, 0],
    ["3", 30, 3],
  ])("%j -> %d", (text, fallback, want) => {
    expect(wholeNumber(text, fallback)).toBe(want);
  });
});
