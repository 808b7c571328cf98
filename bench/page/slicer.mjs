// A slicer panel's list in Chromium with 100,000 distinct values (a column of 100,000 texts, Table >
// Slicer on it):
// - scrolling the list by a screen: script, style and layout time per step over 60 steps down (Chromium's
//   own counters), so waiting for frames is not counted;                                 target 16 ms
// - scrolling it continuously, 20 px per frame for 240 frames: the frames that took longer than 1/60 s,
//   and the median frame interval;                                                     target 60 frames/s
// Usage: node bench/page/slicer.mjs <path to vellumgrid>
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = await import(join(root, "tests/e2e/node_modules/playwright-core/index.mjs"));
const binary = process.argv[2] ?? join(root, "build/host/vellumgrid");
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dataDir = mkdtempSync(join(tmpdir(), "vg-bench-slicer-"));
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
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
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
  const lines = ["Customer"];
  for (let r = 0; r < 100000; r++) lines.push(`Customer ${r}`);
  await call("pasteFromSystem", { text: lines.join("\n") });
  await call("setActive", { row: 0, col: 0 });
  await call("createSlicerForActiveColumn", {});
  await call("updateSlicerPosition", { id: (await call("api:get_slicers", {}))[0].id, height: 600 });
  const list = page.getByTestId("slicer-values");
  await page.getByTestId("slicer-count").filter({ hasText: "All 100000" }).waitFor({ timeout: 30000 });
  await list.locator("[data-testid=slicer-value]").first().waitFor();

  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const work = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return (m.ScriptDuration + m.LayoutDuration + m.RecalcStyleDuration) * 1000;
  };
  const steps = 60;
  const before = await work();
  for (let i = 1; i <= steps; i++) {
    await page.evaluate(async (i) => {
      const el = document.querySelector("[data-testid=slicer-values]");
      el.scrollTop = i * 20000;
      const want = `Customer ${Math.floor(el.scrollTop / 26) + 2}`;
      // Until the values of this screen are drawn.
      const shown = () => [...el.querySelectorAll("[data-testid=slicer-value]")].some((b) => b.textContent.endsWith(want));
      for (let t = 0; t < 200 && !shown(); t++) await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(r));
    }, i);
  }
  const perStep = ((await work()) - before) / steps;

  const frames = await page.evaluate(async () => {
    const el = document.querySelector("[data-testid=slicer-values]");
    el.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(r));
    const out = [];
    let last = performance.now();
    for (let i = 0; i < 240; i++) {
      el.scrollTop += 20;
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      out.push(now - last);
      last = now;
    }
    return out;
  });
  const slow = frames.filter((ms) => ms > 1000 / 60 + 1).length;
  console.log(`slicer list of 100,000 values, page work per screen step over ${steps}: ${perStep.toFixed(2)} ms (target 16 ms)`);
  console.log(`slicer list scrolled 20 px per frame for 240 frames: median frame ${median(frames).toFixed(1)} ms, ${slow} frames over 1/60 s (target 60 frames/s)`);
} finally {
  await browser.close();
  child.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
