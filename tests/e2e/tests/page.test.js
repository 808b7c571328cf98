// Starts the program without a window, opens the page it prints in Debian's Chromium, and checks that
// the page reached the core over the channel and shows what the core answered.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const binary = process.env.VG_BINARY;
const chromiumPath = process.env.VG_CHROMIUM ?? "/usr/bin/chromium";

function startProgram(dataDir) {
  const child = spawn(binary, ["--headless"], {
    env: { ...process.env, LOCALAPPDATA: dataDir, VELLUMGRID_API: "" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const url = new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no page address printed: ${out}`)), 15000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/Vellumgrid UI on (http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64})/);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`program ended with ${code}: ${out}`)));
  });
  return { child, url };
}

test("the page shows what the core sent over the channel", { timeout: 60000 }, async () => {
  assert.ok(binary, "VG_BINARY names the built program");
  const dataDir = mkdtempSync(join(tmpdir(), "vg-e2e-data-"));
  const profile = mkdtempSync(join(tmpdir(), "vg-e2e-profile-"));
  const { child, url } = startProgram(dataDir);
  let context;
  try {
    const address = await url;
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
    const page = await context.newPage();
    const policyViolations = [];
    page.on("console", (msg) => {
      if (/Content Security Policy/i.test(msg.text())) policyViolations.push(msg.text());
    });

    const response = await page.goto(address);
    assert.match(response.headers()["content-security-policy"], /^default-src 'self'; /);
    const info = page.getByTestId("app-info");
    await info.waitFor({ timeout: 15000 });
    assert.equal(await info.textContent(), "Vellumgrid 0.2.2");
    assert.deepEqual(policyViolations, []);

    // Without the secret from the fragment the page gets nothing from the core.
    await page.goto(address.replace(/\/#.*/, "/index.html#" + "0".repeat(64)));
    await page.getByTestId("offline").waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId("app-info").count(), 0);
  } finally {
    await context?.close();
    child.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
});
