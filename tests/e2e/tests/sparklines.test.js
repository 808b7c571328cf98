// Sparklines as a user makes them: the ribbon's "Sparklines" opens the generator, B1:B12 as bars in red
// goes into the active cell as a SPARKLINE formula, the workbook is modified, the cell draws bars instead
// of text, and a click beside the dialog closes it. Line and win/loss cells are drawn for the screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell, screenshot, startAndOpen, until } from "./program.js";

test("insert a bar sparkline from the generator and see it drawn in its cell", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    page.setDefaultTimeout(10000);
    await page.goto(run.url);
    await gridCell(page, "A1").waitFor({ timeout: 15000 });
    const sample = [5, -3, 8, 0, 12, 7, -6, 15, 10, 18, -4, 14];
    for (let r = 0; r < sample.length; r++) await coreCall(page, "setCellValue", { row: r, col: 1, value: String(sample[r]) });
    await gridCell(page, "D2").click();

    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Table" }).click();
    await toolbar.getByRole("button", { name: "Sparklines", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Sparkline Generator" });
    await dialog.waitFor();
    const range = dialog.getByLabel("Data Range");
    assert.equal(await range.inputValue(), "A1:A10");
    assert.equal(await dialog.getByLabel("Show data points").isChecked(), true);
    await until(() => dialog.getByTestId("sparkline-preview").locator("circle").count(), 10, "line preview dots");
    await dialog.getByRole("button", { name: /Bar/ }).click();
    assert.equal(await dialog.getByLabel("Show data points").count(), 0);
    await until(() => dialog.getByTestId("sparkline-preview").locator("rect").count(), 10, "bar preview");
    await range.fill("B1:B12");
    await dialog.getByLabel("Sparkline color").fill("#ef4444");
    await dialog.getByRole("button", { name: "Insert Sparkline" }).click();
    await dialog.waitFor({ state: "detached" });

    const cell = await coreCall(page, "api:get_cell", { row: 1, col: 3 });
    assert.equal(`=${cell.formula}`, '=SPARKLINE(B1:B12, "bar", "#ef4444")');
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);
    const drawn = gridCell(page, "D2").getByTestId("sparkline");
    await until(() => drawn.locator("rect").count(), 12, "a bar per value");
    assert.equal(await gridCell(page, "D2").textContent(), "");
    assert.equal(await drawn.locator("rect").first().getAttribute("fill"), "#ef4444");

    // A click on the darkened area beside the dialog closes it.
    await toolbar.getByRole("button", { name: "Sparklines", exact: true }).click();
    await dialog.waitFor();
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: "detached" });

    await coreCall(page, "setCellValue", { row: 2, col: 3, value: "=SPARKLINE(B1:B12)" });
    await coreCall(page, "setCellValue", { row: 3, col: 3, value: '=SPARKLINE(B1:B12, "win-loss")' });
    await until(() => gridCell(page, "D4").getByTestId("sparkline").locator("rect").count(), 12, "win/loss bars");
    await until(() => gridCell(page, "D3").getByTestId("sparkline").locator("circle").count(), 12, "line dots");
    await screenshot(page, "sparkline-cells");
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
