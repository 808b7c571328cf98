// The reviewed chart drawings (core/charts/testdata/golden) rendered by Chromium onto one contact sheet:
// every file must load as an image, and the sheet is kept as a screenshot to look at before a change to
// the drawings is committed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { chromiumPath, screenshotDir } from "./program.js";

const goldenDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "core", "charts", "testdata", "golden");

function contactSheet(files) {
  const tiles = files
    .map((name) => {
      const svg = readFileSync(join(goldenDir, name), "utf8");
      const src = `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
      return `<figure><img alt="${name}" src="${src}"><figcaption>${name.replace(/\.svg$/, "")}</figcaption></figure>`;
    })
    .join("");
  return `<!doctype html><html><body style="margin:0;background:#111;font:11px sans-serif;color:#ccc">
    <div style="display:grid;grid-template-columns:repeat(4,410px);gap:6px;padding:6px">${tiles}</div>
    <style>figure{margin:0;background:#1a1a2e;border:1px solid #333}figcaption{padding:2px 4px}</style></body></html>`;
}

test("every chart drawing loads in Chromium, on one contact sheet", { timeout: 60000 }, async () => {
  const files = readdirSync(goldenDir).filter((f) => f.endsWith(".svg")).sort();
  assert.ok(files.length > 0);
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  try {
    const page = await browser.newPage({ viewport: { width: 1670, height: 900 } });
    await page.setContent(contactSheet(files), { waitUntil: "load" });
    const broken = await page.$$eval("img", (images) =>
      images.filter((img) => !img.complete || img.naturalWidth === 0).map((img) => img.alt),
    );
    assert.deepEqual(broken, []);
    mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: join(screenshotDir, "chart-contact-sheet.png"), fullPage: true });
  } finally {
    await browser.close();
  }
});
