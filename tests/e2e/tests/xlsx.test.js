// Spreadsheet workbooks as a user meets them: a workbook LibreOffice wrote replaces the open workbook
// with its sheets, values, formulas and styles.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { backgroundAt, cellValue, coreCall, dataFolder, hasLibrary, officeCsv, screenshot, startAndOpen, throughPrompt } from "./program.js";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "fixtures", "spreadsheets");

test("an XLSX workbook replaces the open workbook with its sheets and styles", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-xlsx-"));
  const source = join(docs, "Budget.xlsx");
  copyFileSync(join(fixtures, "styled.xlsx"), source);
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    assert.equal(await throughPrompt(page, "importXLSX", "Open", source), "Budget.xlsx");
    await page.getByRole("tab", { name: "Sales" }).waitFor({ timeout: 15000 });
    await page.getByRole("tab", { name: "Empty" }).waitFor({ timeout: 15000 });
    assert.equal(await cellValue(page, 0, 0), "Region");
    assert.equal(await cellValue(page, 1, 3), 2469);  // recalculated on load
    assert.equal(await cellValue(page, 3, 2), 1227.25);
    await page.getByText("2024-03-01").first().waitFor({ timeout: 15000 });
    await page.getByText("1,234.50").first().waitFor({ timeout: 15000 });
    assert.equal(await backgroundAt(page, 0, 0), "rgb(255, 255, 0)");
    const app = await coreCall(page, "getAppState");
    assert.equal(app.isDirty, true);
    assert.equal(app.fileName, "Budget.xlsx");
    assert.equal(app.filePath ?? null, null);
    await screenshot(page, "xlsx-imported");

    // Exported, the workbook opens in LibreOffice with the same content, and comes back in here.
    const target = join(docs, "Budget-out.xlsx");
    assert.deepEqual(await throughPrompt(page, "exportXLSX", "Save As", target), { ok: true });
    const lines = officeCsv(docs, target);
    assert.equal(lines[0], "Region,Date,Amount,Double");
    assert.equal(lines[1], "\"North & \"\"East\"\"\",2024-03-01,1234.5,2469");
    assert.equal(lines[3], "TRUE,,1227.25,#DIV/0!");
    assert.equal(await throughPrompt(page, "importXLSX", "Open", target), "Budget-out.xlsx");
    assert.equal(await cellValue(page, 1, 3), 2469);
    assert.equal(await cellValue(page, 1, 0), 'North & "East"');
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});

test("an XLS workbook picked from the Data tab comes in like its XLSX twin", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-xls-"));
  const source = join(docs, "Budget.xls");
  copyFileSync(join(fixtures, "styled.xls"), source);
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Data" }).click();
    // The Import group's XLSX button comes before the Export group's.
    // The compound-file library is opened by this first XLS, not at start.
    assert.equal(hasLibrary(run, "libgsf-1"), false);
    await toolbar.getByRole("button", { name: "XLSX" }).first().click();
    const prompt = page.getByRole("dialog", { name: "Open" });
    await prompt.waitFor({ timeout: 15000 });
    await prompt.getByRole("textbox").fill(source);
    await prompt.getByRole("textbox").press("Enter");
    await page.getByRole("tab", { name: "Sales" }).waitFor({ timeout: 15000 });
    await page.getByRole("tab", { name: "Empty" }).waitFor({ timeout: 15000 });
    assert.equal(await cellValue(page, 0, 0), "Region");
    assert.equal(await cellValue(page, 1, 3), 2469);
    assert.equal(await cellValue(page, 3, 2), 1227.25);
    await page.getByText("2024-03-01").first().waitFor({ timeout: 15000 });
    await page.getByText("1,234.50").first().waitFor({ timeout: 15000 });
    const app = await coreCall(page, "getAppState");
    assert.equal(app.fileName, "Budget.xls");
    assert.equal(app.isDirty, true);
    assert.equal(hasLibrary(run, "libgsf-1"), true);
    await screenshot(page, "xls-imported");
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});
