// Data validation as a user works it: a whole-number rule made in the dialog refuses a typed 11 with its
// message under the editor and takes a 5; a list rule offers its items from the cell's list button; a value
// written past the rule carries the red mark.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, screenshot, startAndOpen } from "./program.js";

const cell = (page, a1) => {
  const m = /^([A-Z]+)(\d+)$/.exec(a1);
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return page.locator(`[role=gridcell][aria-rowindex="${m[2]}"][aria-colindex="${col}"]`).first();
};

async function until(read, want, what) {
  let last;
  for (let i = 0; i < 100; i++) {
    last = await read().catch(() => undefined);
    if (last === want) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(last, want, what);
}

const valueAt = async (page, row, col) => (await coreCall(page, "api:get_cell", { row, col })).value;

test("a whole-number rule refuses 11 and takes 5; a list rule offers its items", { timeout: 90000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    await page.goto(run.url);
    await cell(page, "A1").waitFor({ timeout: 15000 });
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });

    await cell(page, "C2").click();
    await cell(page, "C20").click({ modifiers: ["Shift"] });
    await toolbar.getByRole("tab", { name: "Data" }).click();
    await toolbar.getByRole("button", { name: "Validation" }).click();
    const dialog = page.getByRole("dialog", { name: "Data Validation" });
    await dialog.waitFor();
    await until(() => dialog.getByTestId("validation-range").textContent(), "Range: C2:C20", "the target range");
    await dialog.getByLabel("Validation Type").selectOption({ label: "Whole Number" });
    await dialog.getByLabel("Condition").waitFor();
    assert.equal(await dialog.getByLabel("Condition").inputValue(), "between");
    await dialog.getByLabel("Minimum").fill("1");
    await dialog.getByLabel("Maximum").fill("10");
    await dialog.getByLabel("Test Validation").fill("11");
    await until(() => dialog.getByTestId("validation-test-result").textContent(), "FAIL", "11 fails the rule");
    await dialog.getByLabel("Test Validation").fill("7");
    await until(() => dialog.getByTestId("validation-test-result").textContent(), "PASS", "7 passes the rule");
    await dialog.getByRole("tab", { name: "Error Alert" }).click();
    await dialog.getByRole("button", { name: "Stop" }).click();
    await dialog.getByRole("button", { name: "Apply Validation Rule" }).click();
    await until(() => dialog.getByTestId("validation-rule").first().textContent(), "⛔C2:C20Whole number between 1 and 10x", "the rule is listed");
    assert.equal(await dialog.getByText("Active Rules (1)").count(), 1);
    await screenshot(page, "validation-dialog");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);

    // Typing 11 is refused: the editor stays open with the message under it.
    await cell(page, "C5").click();
    await page.keyboard.type("11");
    await page.keyboard.press("Enter");
    const warning = page.getByTestId("validation-warning");
    await warning.waitFor();
    assert.equal(await warning.textContent(), "Value does not meet validation criteria");
    assert.equal(await page.getByTestId("cell-editor").inputValue(), "11");
    assert.equal(await valueAt(page, 4, 2), null);
    await screenshot(page, "validation-refused");
    await page.getByTestId("cell-editor").fill("5");
    await page.keyboard.press("Enter");
    await until(() => valueAt(page, 4, 2), 5, "5 is stored");
    await page.getByTestId("cell-editor").waitFor({ state: "detached" });

    // A value written past the rule is marked.
    await coreCall(page, "setCellValue", { row: 6, col: 2, value: "42" });
    await cell(page, "C7").getByTestId("validation-mark").waitFor();
    assert.equal(await cell(page, "C7").getByTestId("validation-mark").getAttribute("title"), "Value does not meet validation criteria");

    // A list rule on E2 with its items offered in the cell.
    await cell(page, "E2").click();
    await toolbar.getByRole("button", { name: "Validation" }).click();
    await dialog.waitFor();
    await until(() => dialog.getByTestId("validation-range").textContent(), "Range: E2:E2", "the list's range");
    await dialog.getByLabel("Items (comma-separated)").fill("Apple, Pear, Plum");
    await dialog.getByRole("button", { name: "Apply Validation Rule" }).click();
    await until(() => dialog.getByTestId("validation-rule").count(), 2, "two rules listed");
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
    await cell(page, "E2").getByTestId("validation-dropdown").click();
    const list = page.getByTestId("validation-list");
    await list.waitFor();
    assert.deepEqual(await list.getByRole("option").allTextContents(), ["Apple", "Pear", "Plum"]);
    await screenshot(page, "validation-list");
    await list.getByRole("option", { name: "Pear" }).click();
    await until(() => valueAt(page, 1, 4), "Pear", "the chosen item is entered");
    await list.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
