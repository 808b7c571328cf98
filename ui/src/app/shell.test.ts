import { describe, expect, it } from "vitest";
import { invokeCommand, isDesktopShell } from "./shell";

describe("invokeCommand outside the program", () => {
  it.each(["read_text_spreadsheet_file", "check_for_updates", "no_such_command"])("%s resolves with no value", async (name) => {
    expect(isDesktopShell).toBe(false);
    await expect(invokeCommand(name, { path: "x" })).resolves.toBeUndefined();
  });
});
