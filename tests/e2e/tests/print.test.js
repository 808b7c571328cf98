// Printing as a user does it: Ctrl+P opens "Print / Page Layout", the choices are made with clicks and
// typing, "Print" stores them on the sheet and writes the document into a window of its own. That
// window's print() and close() are recorded instead of run (a headless browser has no print dialog);
// Chromium then prints the window's document to PDF and poppler's pdftotext reads the pages back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { coreCall, dataFolder, gridCell as cell, screenshot, screenshotDir, startAndOpen } from "./program.js";

// Every window the page opens keeps its document: print() and close() only count.
async function recordPrintWindows(page) {
  await page.evaluate(() => {
    window.__printCalls = 0;
    const open = window.open.bind(window);
    window.open = (...args) => {
      const opened = open(...args);
      if (opened) {
        opened.print = () => window.__printCalls++;
        opened.close = () => {};
      }
      return opened;
    };
  });
}

async function printedPdf(popup, name) {
  await popup.waitForFunction(() => document.querySelector("table") !== null);
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.pdf`);
  await popup.pdf({ path, preferCSSPageSize: true, printBackground: true });
  return path;
}

const pdfText = (path, page) =>
  execFileSync("pdftotext", ["-layout", ...(page ? ["-f", String(page), "-l", String(page)] : []), path, "-"], {
    encoding: "utf8",
  });
const pdfPages = (path) => Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [path], { encoding: "utf8" }))[1]);

test("print dialog: choices stay on the sheet and the printed pages are numbered", { timeout: 180000 }, async () => {
  const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page, context } = run;
    await page.goto(run.url);
    await cell(page, "A1").waitFor({ timeout: 15000 });
    // Enough rows for three Letter pages.
    for (let row = 0; row < 80; row++) {
      await coreCall(page, "setCellValue", { row, col: 0, value: `Item ${row + 1}` });
      await coreCall(page, "setCellValue", { row, col: 1, value: String((row + 1) * 10) });
    }
    await recordPrintWindows(page);
    await cell(page, "A1").click();

    await page.keyboard.press("Control+p");
    const dialog = page.getByRole("dialog", { name: "Print / Page Layout" });
    await dialog.waitFor({ timeout: 10000 });
    const estimate = dialog.getByRole("status", { name: "Page estimate" });
    await estimate.getByText("Data range: A1:B80 (80 rows, 2 cols)").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Normal" }).getAttribute("aria-pressed"), "true");

    // Margins: a typed value marks Custom; Narrow marks itself and fills the fields.
    await dialog.getByLabel("Top margin in inches").fill("0.3");
    assert.equal(await dialog.getByRole("button", { name: "Custom", exact: true }).getAttribute("aria-pressed"), "true");
    await dialog.getByRole("button", { name: "Narrow" }).click();
    assert.equal(await dialog.getByRole("button", { name: "Narrow" }).getAttribute("aria-pressed"), "true");
    assert.equal(await dialog.getByLabel("Left margin in inches").inputValue(), "0.25");
    await estimate.getByText("Printable area: 8.00\" x 10.00\"").waitFor();

    // Scale: out of range and unreadable entries.
    await dialog.getByLabel("Print scale percentage", { exact: true }).fill("1000");
    assert.equal(await dialog.getByLabel("Print scale percentage", { exact: true }).inputValue(), "400");
    await estimate.getByText(/Estimated: \d+ pages/).waitFor();
    await dialog.getByLabel("Print scale percentage", { exact: true }).fill("100");

    await dialog.getByRole("checkbox", { name: "Footer" }).check();
    await dialog.getByLabel("Footer content").selectOption({ label: "Page Number" });
    await screenshot(page, "print-dialog");

    const popupOpened = context.waitForEvent("page");
    await dialog.getByRole("button", { name: "Print" }).click();
    const popup = await popupOpened;
    await dialog.waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__printCalls === 1);
    const html = await popup.evaluate(() => document.documentElement.outerHTML);
    assert.match(html, /margin: 0\.5in 0\.25in 0\.5in 0\.25in/);
    assert.match(html, /<td style="">Item 80<\/td>/);
    await screenshot(popup, "print-window");

    const pdf = await printedPdf(popup, "print-dialog-output");
    assert.equal(pdfPages(pdf), 3);
    assert.match(pdfText(pdf, 2), /Page 2 of 3/);
    assert.match(pdfText(pdf, 3), /Page 3 of 3/);
    assert.doesNotMatch(pdfText(pdf), /\{page|\{pages/);
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", pdf, join(screenshotDir, "print-page")]);
    await popup.close();

    // Reopened, the dialog shows what was printed with.
    await cell(page, "A1").click();
    await page.keyboard.press("Control+p");
    await dialog.waitFor();
    await dialog.getByText("Data range: A1:B80 (80 rows, 2 cols)").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Narrow" }).getAttribute("aria-pressed"), "true");
    assert.equal(await dialog.getByRole("checkbox", { name: "Footer" }).isChecked(), true);
    assert.equal(await dialog.getByLabel("Footer content").inputValue(), "pageNumber");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    // "PDF" prints from the first used cell with the page numbers always on.
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Data" }).click();
    const pdfOpened = context.waitForEvent("page");
    await toolbar.getByRole("button", { name: "PDF" }).click();
    const pdfWindow = await pdfOpened;
    await page.waitForFunction(() => window.__printCalls === 2);
    assert.match(await pdfWindow.title(), / — Vellumgrid PDF$/);
    const exported = await printedPdf(pdfWindow, "pdf-export-output");
    const pages = pdfPages(exported);
    assert.ok(pages >= 2, `${pages} pages`);
    assert.match(pdfText(exported, 1), new RegExp(`Page 1 of ${pages}`));
    assert.doesNotMatch(pdfText(exported), /\{page/);
    await pdfWindow.close();

    // The File tab's "Print" prints the sheet's stored setup.
    await toolbar.getByRole("tab", { name: "File" }).click();
    const printOpened = context.waitForEvent("page");
    await toolbar.getByRole("button", { name: "Print", exact: true }).click();
    const printWindow = await printOpened;
    await page.waitForFunction(() => window.__printCalls === 3);
    assert.match(await printWindow.evaluate(() => document.documentElement.outerHTML), /margin: 0\.5in 0\.25in/);
    await printWindow.close();
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("print preview: pages with buttons and arrows, re-flows, and exports its pages", { timeout: 180000 }, async () => {
  const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page, context } = run;
    await page.goto(run.url);
    await cell(page, "A1").waitFor({ timeout: 15000 });
    // 80 rows: three Letter portrait pages of 36 rows, four landscape pages of 26.
    for (let row = 0; row < 80; row++) {
      await coreCall(page, "setCellValue", { row, col: 0, value: `Item ${row + 1}` });
      await coreCall(page, "setCellValue", { row, col: 1, value: String((row + 1) * 10) });
    }
    await recordPrintWindows(page);
    await cell(page, "A1").click();

    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "File" }).click();
    await toolbar.getByRole("button", { name: "Print Preview" }).click();
    const preview = page.getByRole("dialog", { name: "Print Preview" });
    await preview.waitFor({ timeout: 10000 });
    const pageText = preview.getByTestId("print-preview-page");
    const paper = preview.getByTestId("print-preview-paper");
    await pageText.getByText("Page 1 of 3").waitFor();
    assert.equal(await preview.getByRole("button", { name: "Previous page" }).isDisabled(), true);
    await paper.getByText("Item 36", { exact: true }).waitFor();
    assert.equal(await paper.getByText("Item 37", { exact: true }).count(), 0);
    await preview.getByTestId("print-preview-info").getByText("1 wide x 3 tall").waitFor();
    await preview.getByText("3 pages total").waitFor();
    await screenshot(page, "print-preview-page1");

    await preview.getByRole("button", { name: "Next page" }).click();
    await pageText.getByText("Page 2 of 3").waitFor();
    await paper.getByText("Page 2 of 3").waitFor();
    await paper.getByText("Item 37", { exact: true }).waitFor();
    await page.keyboard.press("ArrowRight");
    await pageText.getByText("Page 3 of 3").waitFor();
    assert.equal(await preview.getByRole("button", { name: "Next page" }).isDisabled(), true);
    await page.keyboard.press("ArrowRight");
    await pageText.getByText("Page 3 of 3").waitFor();
    await page.keyboard.press("ArrowLeft");
    await pageText.getByText("Page 2 of 3").waitFor();

    // Zoom steps stop at 25 %.
    for (let i = 0; i < 6; i++) await preview.getByRole("button", { name: "Zoom out" }).click();
    await preview.getByTestId("print-preview-zoom").getByText("25%").waitFor();
    await preview.getByRole("button", { name: "Zoom in" }).click();
    await preview.getByTestId("print-preview-zoom").getByText("35%").waitFor();

    // Landscape re-flows at once; headings off so every printed page fits its paper.
    // Landscape, timed from the click to the redrawn page count (reported, not asserted).
    const reflowMs = await page.evaluate(
      () =>
        new Promise((done) => {
          const shown = document.querySelector('[data-testid="print-preview-page"]');
          const start = performance.now();
          new MutationObserver((_, observer) => {
            if (shown.textContent.includes("of 4")) {
              observer.disconnect();
              done(performance.now() - start);
            }
          }).observe(shown, { childList: true, subtree: true, characterData: true });
          [...document.querySelectorAll("button")].find((b) => b.textContent === "Landscape").click();
        }),
    );
    console.log(`print preview: landscape re-flow redrawn in ${reflowMs.toFixed(1)} ms`);
    await pageText.getByText("Page 2 of 4").waitFor();
    await preview.getByRole("checkbox", { name: "Row/Column Headers" }).uncheck();
    for (let i = 0; i < 4; i++) await preview.getByRole("button", { name: "Zoom in" }).click();
    await screenshot(page, "print-preview-landscape");

    const popupOpened = context.waitForEvent("page");
    await preview.getByRole("button", { name: "Export PDF" }).click();
    const popup = await popupOpened;
    await page.waitForFunction(() => window.__printCalls === 1);
    assert.equal(await popup.evaluate(() => document.querySelectorAll(".print-page").length), 4);
    assert.match(await popup.title(), / - Vellumgrid Print$/);
    const pdf = await printedPdf(popup, "print-preview-output");
    assert.equal(pdfPages(pdf), 4);
    assert.match(pdfText(pdf, 4), /Page 4 of 4/);
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", pdf, join(screenshotDir, "print-preview-pdf")]);
    await popup.close();

    // The preview stays open; Escape closes it, and the settings were merged into the sheet.
    await preview.waitFor();
    await page.keyboard.press("Escape");
    await preview.waitFor({ state: "detached" });
    await toolbar.getByRole("button", { name: "Print Preview" }).click();
    await preview.waitFor();
    await pageText.getByText("Page 1 of 4").waitFor();
    assert.equal(await preview.getByRole("button", { name: "Landscape" }).getAttribute("aria-pressed"), "true");
    await preview.getByRole("button", { name: "Close" }).click();
    await preview.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
