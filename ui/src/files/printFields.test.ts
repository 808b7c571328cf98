import { describe, expect, it } from "vitest";
import { parseMargin, parsePercent } from "./printFields";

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
