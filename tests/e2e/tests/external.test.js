// External content in a workbook from outside: opening a file whose formula reads the web shows
// "#BLOCKED!" and the banner naming what was blocked; enabling trusts it for this run, and the address
// is then refused by the import policy without anything being sent.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { coreCall, dataFolder, screenshot, startAndOpen } from "./program.js";

async function shown(page, row, col) {
  const cell = await coreCall(page, "api:get_cell", { row, col });
  return cell?.computedValue ?? cell?.value ?? null;
}

async function waitFor(check, what) {
  for (let i = 0; i < 150; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Starts an action that waits on a file prompt and answers the prompt with `path`.
async function throughPrompt(page, method, title, path) {
  const answer = coreCall(page, method);
  const prompt = page.getByRole("dialog", { name: title });
  await prompt.waitFor({ timeout: 15000 });
  await prompt.getByRole("textbox").fill(path);
  await prompt.getByRole("textbox").press("Enter");
  return answer;
}

test("an opened workbook's web formula is blocked until the banner enables it", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const docs = mkdtempSync(join(tmpdir(), "vg-e2e-external-"));
  const bookPath = join(docs, "From outside.vgw");
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    // Write the file from the first workbook, then open it as one that came from outside.
    await coreCall(page, "setCellValue", { row: 0, col: 0, value: '=WEBSERVICE("http://127.0.0.1:9/x")' });
    await throughPrompt(page, "saveFileAs", "Save As", bookPath);
    await throughPrompt(page, "openFile", "Open", bookPath);

    const banner = page.getByTestId("external-content-banner");
    await banner.waitFor({ timeout: 15000 });
    assert.equal(await shown(page, 0, 0), "#BLOCKED!");
    assert.equal(await banner.getAttribute("role"), "alert");
    const text = await banner.textContent();
    assert.match(text, /^External content blocked\. This workbook came from outside Vellumgrid and contains formulas that would:/);
    assert.equal(
      await banner.getByRole("listitem").textContent(),
      "make network requests to servers this file chooses (IMPORTDATA, IMPORTHTML, IMPORTFEED, IMPORTCSV, IMPORTTEXT, WEBSERVICE)",
    );
    assert.ok(text.includes("Nothing has run. Only enable this if you trust whoever sent you the file — enabling applies to this workbook for this session only and is never remembered."));
    await page.locator('[data-row="0"][data-col="0"]').getByText("#BLOCKED!").waitFor({ timeout: 15000 });
    await screenshot(page, "external-content-blocked");

    await page.getByTestId("enable-external-content").click();
    await banner.waitFor({ state: "detached", timeout: 15000 });
    // Loopback is refused by the import policy before any request: the cell caches "#ERROR!".
    await waitFor(async () => (await shown(page, 0, 0)) === "#ERROR!", "the refused fetch");
    const trust = await coreCall(page, "getTrustState");
    assert.equal(trust.trusted, true);
    await screenshot(page, "external-content-enabled");
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});
