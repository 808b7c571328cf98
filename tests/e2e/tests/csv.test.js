// CSV as a user meets it: a file LibreOffice wrote is imported as a new sheet, shown in the grid and
// written back out; the URL import refuses a loopback address in its alert line.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { cellValue, coreCall, dataFolder, hasLibrary, screenshot, startAndOpen, throughPrompt, until } from "./program.js";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "core", "files", "testdata");

test("a CSV file becomes a new sheet and is exported back", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-csv-"));
  const source = join(docs, "Sales 2024.csv");
  copyFileSync(join(fixtures, "libreoffice-comma.csv"), source);
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    await throughPrompt(page, "importCSV", "Open", source);
    await page.getByRole("tab", { name: "Sales 2024" }).waitFor({ timeout: 15000 });
    assert.equal(await cellValue(page, 1, 1), 'said "hello", twice');
    assert.equal(await cellValue(page, 2, 1), "first line\nsecond line");
    assert.equal(await cellValue(page, 1, 2), 1200.5);
    await page.getByText("東京 ✓").waitFor({ timeout: 15000 });
    const app = await coreCall(page, "getAppState");
    assert.equal(app.isDirty, true);
    assert.equal(app.fileName, "Untitled");
    await screenshot(page, "csv-imported");

    const target = join(docs, "out.csv");
    assert.deepEqual(await throughPrompt(page, "exportCSV", "Save As", target), { ok: true });
    // Typed values are written as values: dates read without a format are timestamps, "007" is 7.
    const written = readFileSync(target, "utf8");
    const expected = readFileSync(source, "utf8")
      .replace(/\n$/, "")
      .replace("2024-01-15", String(new Date(2024, 0, 15).getTime()))
      .replace("2023-12-31", String(new Date(2023, 11, 31).getTime()))
      .replace(",007", ",7");
    assert.equal(written, expected);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});

test("the URL import refuses a loopback address in its alert line", { timeout: 90000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    await coreCall(page, "toggleImportURL");
    const dialog = page.getByRole("dialog", { name: "Import from URL" });
    await dialog.waitFor({ timeout: 15000 });
    const field = dialog.getByRole("textbox", { name: "CSV / TSV URL" });
    assert.ok(await field.evaluate((el) => el === document.activeElement));
    const importButton = dialog.getByRole("button", { name: "Import" });
    assert.equal(await importButton.isDisabled(), true);
    // The address is read by libcurl's URL parser, opened on this first use rather than at start.
    assert.equal(hasLibrary(run, "libcurl"), false);
    await field.fill("http://127.0.0.1:9/data.csv");
    await field.press("Enter");
    const alert = dialog.getByRole("alert");
    await page.waitForFunction(() => document.getElementById("import-url-error")?.textContent !== "", null, { timeout: 15000 });
    assert.equal(
      await alert.textContent(),
      'Refusing "127.0.0.1" — import URLs may not target private or otherwise non-public addresses',
    );
    assert.equal(await field.getAttribute("aria-describedby"), "import-url-error");
    assert.equal(hasLibrary(run, "libcurl"), true);
    assert.equal(await alert.getAttribute("aria-live"), "assertive");
    assert.equal((await coreCall(page, "api:get_sheets")).length, 1);
    await screenshot(page, "csv-url-refused");
    await field.press("Escape");
    await dialog.waitFor({ state: "detached", timeout: 15000 });
    assert.equal((await coreCall(page, "getAppState")).showImportURL, false);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

// What a user clicks: the empty sheet's panel and the Data tab's Import and Export groups.
test("the ribbon and the empty-sheet panel import and export CSV", { timeout: 150000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-csv-"));
  const regions = join(docs, "Regions.tsv");
  // A .tsv file splits at tabs even though its first line holds a comma.
  writeFileSync(regions, "Region\tSales, net\nWest\t1200\nEast\t980\n");
  const blocker = join(docs, "not-a-folder");
  writeFileSync(blocker, "");
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    const panel = page.getByTestId("empty-sheet-panel");
    await panel.waitFor({ timeout: 15000 });
    await screenshot(page, "csv-empty-sheet-panel");

    // The panel's "Connect URL" opens the URL dialog; Cancel closes it without importing.
    await panel.getByRole("button", { name: "Connect URL" }).click();
    const urlDialog = page.getByRole("dialog", { name: "Import from URL" });
    await urlDialog.waitFor({ timeout: 15000 });
    await urlDialog.getByRole("button", { name: "Cancel" }).click();
    await urlDialog.waitFor({ state: "detached", timeout: 15000 });

    // The panel's "Import CSV" asks for a file and adds its sheet.
    const source = join(docs, "Sales 2024.csv");
    copyFileSync(join(fixtures, "libreoffice-comma.csv"), source);
    await panel.getByRole("button", { name: "Import CSV" }).click();
    await answerPrompt(page, "Open", source);
    await page.getByRole("tab", { name: "Sales 2024" }).waitFor({ timeout: 15000 });
    assert.equal(await cellValue(page, 1, 2), 1200.5);

    // The Data tab: Import "CSV" reads the .tsv at tabs.
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Data" }).click();
    const importGroup = toolbar.getByRole("group", { name: "Import" });
    const exportGroup = toolbar.getByRole("group", { name: "Export" });
    await importGroup.getByRole("button", { name: "CSV", exact: true }).click();
    await answerPrompt(page, "Open", regions);
    await page.getByRole("tab", { name: "Regions" }).waitFor({ timeout: 15000 });
    await until(() => cellValue(page, 0, 1), "Sales, net", "the header cell");
    assert.equal(await cellValue(page, 2, 1), 980);
    await screenshot(page, "csv-ribbon-imported");

    // Import "URL" opens the dialog; Escape closes it.
    await importGroup.getByRole("button", { name: "URL", exact: true }).click();
    await urlDialog.waitFor({ timeout: 15000 });
    await screenshot(page, "csv-ribbon-url-dialog");
    await urlDialog.getByRole("textbox", { name: "CSV / TSV URL" }).press("Escape");
    await urlDialog.waitFor({ state: "detached", timeout: 15000 });

    // Export "CSV" writes the active sheet where the user says.
    const target = join(docs, "regions-out.csv");
    await exportGroup.getByRole("button", { name: "CSV", exact: true }).click();
    await answerPrompt(page, "Save As", target);
    await fileWritten(target);
    assert.equal(readFileSync(target, "utf8"), 'Region,"Sales, net"\nWest,1200\nEast,980');

    // A write that fails is shown, not only logged.
    await exportGroup.getByRole("button", { name: "CSV", exact: true }).click();
    await answerPrompt(page, "Save As", join(blocker, "out.csv"));
    const failure = page.getByRole("dialog", { name: "Export failed" });
    await failure.waitFor({ timeout: 15000 });
    await screenshot(page, "csv-ribbon-export-failed");
    await failure.getByRole("button", { name: "OK" }).click();
    await failure.waitFor({ state: "detached", timeout: 15000 });
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});

async function answerPrompt(page, title, path) {
  const prompt = page.getByRole("dialog", { name: title });
  await prompt.waitFor({ timeout: 15000 });
  await prompt.getByRole("textbox").fill(path);
  await prompt.getByRole("textbox").press("Enter");
  await prompt.waitFor({ state: "detached", timeout: 15000 });
}

// The export answers once its file is in place (written to a temporary file and renamed).
async function fileWritten(path) {
  for (let i = 0; i < 300 && !existsSync(path); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(path), `${path} was written`);
}
