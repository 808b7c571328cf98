// The Cell Lens overlay's speed in Chromium: with 400 formula badges and 600 dependent marks on screen
// (two cells read by 950 visible formulas), the page's own work (script, style and layout, by Chromium's
// counters) per move of the active cell between the two, over 20 moves, each waited for until the lens
// shows the new cell and two frames have passed.                                          target 8 ms
// Usage: node bench/page/lens.mjs <path to vellumgrid>
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = await import(join(root, "tests/e2e/node_modules/playwright-core/index.mjs"));
const binary = process.argv[2] ?? join(root, "build/host/vellumgrid");

const dataDir = mkdtempSync(join(tmpdir(), "vg-bench-lens-"));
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
  const context = await browser.newContext({ viewport: { width: 2400, height: 1600 } });
  const page = await context.newPage();
  await page.goto(url);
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
  const lines = ["1", "2"];
  for (let r = 0; r < 50; r++) {
    const fields = [r < 2 ? lines[r] : ""];
    for (let c = 1; c < 20; c++) fields.push("=$A$1+$A$2");
    lines[r] = fields.join("\t");
  }
  await call("pasteTable", { text: lines.join("\n") });
  await page.locator("[data-testid=formula-badge]").first().waitFor({ timeout: 15000 });

  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const work = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return (m.ScriptDuration + m.LayoutDuration + m.RecalcStyleDuration) * 1000;
  };
  const moves = 20;
  let badges = 0;
  let marks = 0;
  const before = await work();
  for (let i = 0; i < moves; i++) {
    const row = i % 2 === 0 ? 1 : 0;
    await call("setActive", { row, col: 0 });
    await page.waitForFunction((a1) => document.querySelector("[data-testid=lens-address]")?.textContent === a1, `A${row + 1}`);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    if (i === 0) {
      badges = await page.locator("[data-testid=formula-badge]").count();
      marks = await page.locator("[data-testid=trace-direct]").count();
    }
  }
  const perMove = ((await work()) - before) / moves;
  console.log(`on screen: ${badges} badges, ${marks} dependent marks`);
  console.log(`overlay work per active-cell move, over ${moves}: ${perMove.toFixed(2)} ms (target 8 ms)`);
} finally {
  await browser.close();
  child.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
