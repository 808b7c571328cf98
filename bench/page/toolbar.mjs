// What moving the active cell costs the ribbon and the format strip in Chromium: 100 arrow-key moves
// along a row whose cells alternate between two styles, so the strip redraws on every move. Reported:
// the renders of each view during the moves and their longest and median time from render to commit
// (the page's own ring of render times);                                            target 2 ms a move
// Usage: node bench/page/toolbar.mjs <path to vellumgrid>
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = await import(join(root, "tests/e2e/node_modules/playwright-core/index.mjs"));
const binary = process.argv[2] ?? join(root, "build/host/vellumgrid");
const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : 0);

const dataDir = mkdtempSync(join(tmpdir(), "vg-bench-toolbar-"));
mkdirSync(join(dataDir, "com.brackenmor.vellumgrid"));
writeFileSync(join(dataDir, "com.brackenmor.vellumgrid", "vellumgrid-state.json"), '{"vellumgrid-onboarded":"1"}');
const child = spawn(binary, ["--headless"], { env: { ...process.env, LOCALAPPDATA: dataDir, VELLUMGRID_API: "" } });
const url = await new Promise((resolve, reject) => {
  let out = "";
  child.stdout.on("data", (chunk) => {
    out += chunk;
    const m = out.match(/Vellumgrid UI on (\S+)/);
    if (m) resolve(m[1]);
  });
  child.on("exit", (code) => reject(new Error(`program ended with ${code}`)));
});

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(url.replace("/#", "/?started#"));
  await page.locator("[role=grid]").waitFor();
  const call = (method, params) =>
    page.evaluate(
      ([method, params]) =>
        new Promise((resolve, reject) => {
          const socket = new WebSocket(`ws://${location.host}/channel?token=${location.hash.slice(1)}`);
          socket.onopen = () => socket.send(JSON.stringify({ id: 1, method, params }));
          socket.onmessage = (e) => {
            const m = JSON.parse(e.data);
            if (m.id !== 1) return;
            socket.close();
            "error" in m ? reject(new Error(m.error)) : resolve(m.result);
          };
        }),
      [method, params],
    );
  // Row 1: bold in even columns, italic red in odd ones, over 101 columns.
  for (const [parity, style] of [
    [0, { bold: true, fontSize: 16 }],
    [1, { italic: true, textColor: "#ff0000" }],
  ]) {
    const ranges = [];
    for (let c = parity; c <= 100; c += 2) ranges.push({ start: { row: 0, col: c }, end: { row: 0, col: c } });
    await call("setSelection", { selection: { active: { row: 0, col: parity }, ranges } });
    await call("applyStyle", { style });
  }
  await page.locator('[role=gridcell][aria-rowindex="1"][aria-colindex="1"]').click();
  await page.waitForTimeout(300);
  const counts = () => page.evaluate(() => Object.fromEntries(Object.entries(window.__vgRenderTimes).map(([k, v]) => [k, [...v]])));
  await page.evaluate(() => Object.values(window.__vgRenderTimes).forEach((list) => (list.length = 0)));
  const moves = 100;
  for (let i = 0; i < moves; i++) {
    await page.keyboard.press("ArrowRight");
    // Until the strip shows the new cell's style.
    await page.waitForFunction(
      (bold) => document.querySelector('[data-testid=format-toolbar] button[aria-pressed]')?.getAttribute("aria-pressed") === String(bold),
      i % 2 === 1,
    );
  }
  const after = await counts();
  for (const name of ["ribbon", "formatToolbar"]) {
    const fresh = after[name] ?? [];
    console.log(
      `${name}: ${fresh.length} renders over ${moves} moves, longest ${Math.max(0, ...fresh).toFixed(2)} ms, median ${median(fresh).toFixed(2)} ms (target 2 ms)`,
    );
  }
} finally {
  await browser.close();
  child.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
