// OpenDocument and SpreadsheetML 2003 workbooks as a user meets them: a workbook LibreOffice wrote
// replaces the open workbook with its styled values; exported to a chosen .ods or .xml path it opens in
// LibreOffice with the same content and comes back in here with its styles.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { backgroundAt, cellValue, coreCall, dataFolder, officeCsv, screenshot, startAndOpen, throughPrompt } from "./program.js";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "fixtures", "spreadsheets");

test("an ODS workbook comes in styled and goes out as .ods and .xml", { timeout: 180000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-ods-"));
  const source = join(docs, "Budget.ods");
  copyFileSync(join(fixtures, "styled.ods"), source);
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    assert.equal(await throughPrompt(page, "importXLSX", "Open", source), "Budget.ods");
    await page.getByRole("tab", { name: "Empty" }).waitFor({ timeout: 15000 });
    assert.equal(await cellValue(page, 1, 3), 2469);  // the OpenFormula formula, recalculated on load
    await page.getByText("2024-03-01").first().waitFor({ timeout: 15000 });
    await page.getByText("1,234.50").first().waitFor({ timeout: 15000 });
    assert.equal(await backgroundAt(page, 0, 0), "rgb(255, 255, 0)");
    assert.equal((await coreCall(page, "getAppState")).fileName, "Budget.ods");

    for (const name of ["Budget-out.ODS", "Budget-out.xml"]) {
      const target = join(docs, name);
      assert.deepEqual(await throughPrompt(page, "exportXLSX", "Save As", target), { ok: true });
      const lines = officeCsv(docs, target);
      assert.equal(lines[0], "Region,Date,Amount,Double");
      assert.equal(lines[1], "\"North & \"\"East\"\"\",2024-03-01,1234.5,2469");
      // LibreOffice's SpreadsheetML reading drops booleans, from its own files too.
      assert.equal(lines[3], name.endsWith(".xml") ? ",,1227.25,#DIV/0!" : "TRUE,,1227.25,#DIV/0!");
      assert.equal(await throughPrompt(page, "importXLSX", "Open", target), name);
      await page.getByRole("tab", { name: "Empty" }).waitFor({ timeout: 15000 });
      assert.equal(await cellValue(page, 1, 3), 2469);
      await page.getByText("1,234.50").first().waitFor({ timeout: 15000 });
      assert.equal(await backgroundAt(page, 0, 0), "rgb(255, 255, 0)");
    }
    await screenshot(page, "ods-exported-and-imported");
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});
