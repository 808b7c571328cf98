// Conditional formats as a user adds them: "Greater than" 5 with "Red Fill" over A1:A10 from the Data tab's
// "Cond. Format" paints the cells above 5 at once and follows later edits; a three-colour scale and a data
// bar are added the same way and kept as screenshots to look at.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { backgroundAt, coreCall, dataFolder, gridCell, screenshot, startAndOpen } from "./program.js";

async function until(read, want, what) {
  let last;
  for (let i = 0; i < 100; i++) {
    last = await read().catch(() => undefined);
    if (JSON.stringify(last) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(last, want, what);
}

const redFill = "rgb(254, 226, 226)";

test("rules added in the dialog paint the grid", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    await page.goto(run.url);
    await gridCell(page, "A1").waitFor({ timeout: 15000 });
    for (let row = 0; row < 10; row++) {
      for (const col of [0, 1, 2]) await coreCall(page, "setCellValue", { row, col, value: String(row + 1) });
    }
    await until(() => gridCell(page, "C10").textContent(), "10", "the values are shown");

    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await gridCell(page, "A1").click();
    await gridCell(page, "A10").click({ modifiers: ["Shift"] });
    await toolbar.getByRole("tab", { name: "Data" }).click();
    await toolbar.getByRole("button", { name: "Cond. Format" }).click();
    const dialog = page.getByRole("dialog", { name: "Conditional Formatting" });
    await dialog.waitFor();
    await until(() => dialog.getByLabel("Apply to Range").inputValue(), "A1:A10", "the selection is the range");
    assert.equal(await dialog.getByLabel("Rule Type").inputValue(), "greaterThan");
    await dialog.getByLabel("Value").fill("5");
    await dialog.getByRole("button", { name: "Red Fill" }).click();
    await dialog.getByRole("button", { name: "Add Rule" }).click();
    await until(() => dialog.getByTestId("cf-rule").allTextContents(), ["greaterThan on A1:A10 = 5"], "the rule is listed");
    await screenshot(page, "condfmt-dialog");

    // The grid paints the new rule while the dialog is still open.
    for (let row = 0; row < 10; row++) {
      const want = row + 1 > 5 ? redFill : "";
      await until(async () => ((await backgroundAt(page, row, 0)) === redFill ? redFill : ""), want, `A${row + 1}`);
    }
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);

    // A three-colour scale over B1:B10 and a data bar over C1:C10.
    await dialog.getByLabel("Apply to Range").fill("B1:B10");
    await dialog.getByLabel("Rule Type").selectOption({ label: "Color Scale" });
    await dialog.getByRole("button", { name: "3-Color" }).click();
    await dialog.getByLabel("Mid").waitFor();
    await dialog.getByRole("button", { name: "Add Rule" }).click();
    await dialog.getByLabel("Apply to Range").fill("C1:C10");
    await dialog.getByLabel("Rule Type").selectOption({ label: "Data Bar" });
    await dialog.getByLabel("Bar Color").waitFor();
    await dialog.getByRole("button", { name: "Add Rule" }).click();
    await until(() => dialog.getByTestId("cf-rule").count(), 3, "three rules listed");
    await dialog.getByRole("button", { name: "Close", exact: true }).click();
    await dialog.waitFor({ state: "detached" });

    await until(() => backgroundAt(page, 0, 1), "rgb(239, 68, 68)", "the smallest takes the min colour");
    await until(() => backgroundAt(page, 9, 1), "rgb(34, 197, 94)", "the largest takes the max colour");
    await until(() => gridCell(page, "C10").getByTestId("cf-bar").evaluate((el) => el.style.width), "100%", "full bar");
    assert.equal(await gridCell(page, "C1").getByTestId("cf-bar").evaluate((el) => el.style.width), "0%");
    await gridCell(page, "E3").click();
    await screenshot(page, "condfmt-scale-and-bars");

    // An edit repaints: A1 becomes 50 and turns red, and the bar of C5 grows as C10 shrinks.
    await gridCell(page, "A1").dblclick();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("50");
    await page.keyboard.press("Enter");
    await until(() => backgroundAt(page, 0, 0), redFill, "A1 after the edit");
    await coreCall(page, "setCellValue", { row: 9, col: 2, value: "5" });
    await until(() => gridCell(page, "C9").getByTestId("cf-bar").evaluate((el) => el.style.width), "100%", "C9 is now the largest");
    await screenshot(page, "condfmt-after-edit");
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
