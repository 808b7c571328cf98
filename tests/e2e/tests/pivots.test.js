// A pivot table as a user makes one: a small table typed into the grid, Table > Pivot Table, a row field,
// a column field and a summed value chosen in the dialog, and the sums read off the new pivot sheet.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell as cell, screenshot, startAndOpen } from "./program.js";

async function expectText(locator, text) {
  for (let i = 0; i < 100; i++) {
    if ((await locator.textContent().catch(() => null)) === text) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(await locator.textContent(), text);
}

test("a pivot table is created through its dialog and shows the sums", { timeout: 90000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    await page.goto(run.url);
    await cell(page, "A1").waitFor({ timeout: 15000 });
    // Region, Product, Sales: typed column by column.
    const columns = [
      ["Region", "East", "West", "East", "West", "East"],
      ["Product", "Apples", "Pears", "Pears", "Apples", "Apples"],
      ["Sales", "10", "5", "7", "2", "1"],
    ];
    for (const [i, column] of columns.entries()) {
      await cell(page, `${"ABC"[i]}1`).click();
      await page.keyboard.type(column.join("\n") + "\n");
    }
    await expectText(cell(page, "C6"), "1");

    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Table" }).click();
    await toolbar.getByRole("button", { name: "Pivot Table" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Pivot Table" });
    await dialog.waitFor();

    const rows = dialog.getByRole("region", { name: "Row Fields" });
    await rows.getByRole("button", { name: "Add Row" }).click();
    assert.equal(await rows.getByLabel("Field").inputValue(), "Region");
    const cols = dialog.getByRole("region", { name: "Column Fields" });
    await cols.getByRole("button", { name: "Add Column" }).click();
    await cols.getByLabel("Field").selectOption("Product");
    const values = dialog.getByRole("region", { name: "Values" });
    await values.getByRole("button", { name: "Add Value" }).click();
    // The first field that is neither a row nor a column field.
    assert.equal(await values.getByLabel("Field").inputValue(), "Sales");
    await values.getByLabel("Alias").fill("Revenue");
    await dialog.getByRole("region", { name: "Layout & Display" }).getByLabel("Layout").selectOption("tabular");
    const filters = dialog.getByRole("region", { name: "Filters" });
    await filters.getByRole("button", { name: "Add Filter" }).click();
    await filters.getByRole("button", { name: "East" }).click();
    await filters.getByRole("button", { name: "West" }).click();
    assert.equal(await filters.getByLabel("Allowed values").inputValue(), "East, West");
    await screenshot(page, "pivot-dialog");

    await dialog.getByRole("button", { name: "Create Pivot Table" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByRole("tab", { name: "Pivot_Sheet 1", selected: true }).waitFor();
    await expectText(cell(page, "A1"), "Region");
    await expectText(cell(page, "B1"), "Apples - Revenue (sum)");
    await expectText(cell(page, "C1"), "Pears - Revenue (sum)");
    await expectText(cell(page, "A2"), "East");
    await expectText(cell(page, "B2"), "11");
    await expectText(cell(page, "C2"), "7");
    await expectText(cell(page, "B3"), "2");
    await expectText(cell(page, "C3"), "5");
    await expectText(cell(page, "A4"), "Grand Total");
    await expectText(cell(page, "B4"), "13");
    await expectText(cell(page, "C4"), "12");
    await expectText(page.getByTestId("status-cell"), "A1");
    await screenshot(page, "pivot-sheet");

    const configs = await coreCall(page, "api:get_pivot_configs");
    assert.equal(configs.length, 1);
    assert.deepEqual(configs[0].sourceRange, { sheet: "Sheet 1", startRow: 0, startCol: 0, endRow: 5, endCol: 2 });
    assert.equal(await page.getByTestId("title-file-name").textContent(), "Untitled *");
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
