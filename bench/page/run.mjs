// The page's speed: from starting the program to the first painted layout in Chromium (the program's
// start to its address, then the page's own mark "vg-layout-painted" from navigation), the size of the
// start-up scripts after Brotli, and the channel's round trip (request, core action, reply) on loopback.
// Usage: node bench/page/run.mjs <path to vellumgrid> [--trace <file>]   (targets: 300 ms, 300 KB, 1 ms median)
// With --trace, one more start (not counted in the figures) is recorded as a Chrome trace in <file>, and
// the page thread's time from navigation to the painted layout is printed by kind of work.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { describeSplit, splitPageThread, traceCategories } from "./startTrace.mjs";
import { startProgram } from "./startProgram.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = await import(join(root, "tests/e2e/node_modules/playwright-core/index.mjs"));
const args = process.argv.slice(2);
const traceAt = args.indexOf("--trace");
const tracePath = traceAt >= 0 ? args.splice(traceAt, 2)[1] : null;
if (traceAt >= 0 && !tracePath) throw new Error("--trace needs a file name");
const binary = args[0] ?? join(root, "build/host/vellumgrid");
const runs = 10;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The page's own start-up marks, in the order they happen.
const stepMarks = ["vg-script-run", "vg-channel-open", "vg-layout-rendered", "vg-init-answered", "vg-layout-painted"];

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const totals = [];
const programs = [];
const pages = [];
let roundTrips = [];
const steps = [];

// One start of the program and of its page (past the first painted layout); `beforeGoto` runs once the
// page exists, before it is sent to the program's address.
async function startPage(beforeGoto = async () => {}) {
  const dataDir = mkdtempSync(join(tmpdir(), "vg-bench-page-"));
  mkdirSync(join(dataDir, "com.brackenmor.vellumgrid"));
  writeFileSync(join(dataDir, "com.brackenmor.vellumgrid", "vellumgrid-state.json"), '{"vellumgrid-onboarded":"1"}');
  const { child, url, startMs, ready } = await startProgram(binary, dataDir);
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  await beforeGoto(page);
  await page.goto(url, { waitUntil: "commit" });
  await ready;
  await page.waitForFunction(() => performance.getEntriesByName("vg-layout-painted").length > 0, null, { timeout: 15000, polling: 50 });
  const stop = async () => {
    await context.close();
    child.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  };
  return { page, url, startMs, stop };
}

for (let i = 0; i < runs; i++) {
  const { page, startMs, stop } = await startPage();
  const marks = await page.evaluate((names) => names.map((n) => performance.getEntriesByName(n)[0]?.startTime ?? NaN), stepMarks);
  marks.forEach((ms, k) => (steps[k] ??= []).push(ms));
  const paintMs = marks.at(-1);
  programs.push(startMs);
  pages.push(paintMs);
  totals.push(startMs + paintMs);
  if (i === 0) {
    roundTrips = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const socket = new WebSocket(`ws://${location.host}/channel?token=${location.hash.slice(1)}`);
          const times = [];
          let sent = 0;
          const next = () => {
            sent = performance.now();
            socket.send(JSON.stringify({ id: times.length + 1, method: "getAppState", params: {} }));
          };
          socket.onopen = next;
          socket.onmessage = (event) => {
            if (!JSON.parse(event.data).id) return;
            times.push(performance.now() - sent);
            if (times.length === 2000) {
              socket.close();
              resolve(times.slice(200));
            } else next();
          };
        }),
    );
  }
  await stop();
}

let split = null;
if (tracePath) {
  const { url, stop } = await startPage((page) => browser.startTracing(page, { path: tracePath, categories: traceCategories }));
  await browser.stopTracing();
  split = splitPageThread(JSON.parse(readFileSync(tracePath, "utf8")), new URL(url).origin);
  await stop();
}
await browser.close();

const assets = join(root, "ui/dist/assets");
const html = readFileSync(join(root, "ui/dist/index.html"), "utf8");
const startScripts = readdirSync(assets).filter((f) => f.endsWith(".js") && html.includes(f));
const brotli = startScripts.reduce(
  (sum, f) =>
    sum + brotliCompressSync(readFileSync(join(assets, f)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  0,
);

console.log(`program start to address: median ${median(programs).toFixed(1)} ms`);
console.log(`navigation to first painted layout: median ${median(pages).toFixed(1)} ms`);
console.log(`  page steps from navigation (medians): ${stepMarks.map((n, k) => `${n.slice(3)} ${median(steps[k]).toFixed(0)}`).join(", ")} ms`);
console.log(`program start to first painted layout: median ${median(totals).toFixed(1)} ms, max ${Math.max(...totals).toFixed(1)} ms (target 300 ms)`);
console.log(`start-up scripts (${startScripts.join(", ")}): ${(brotli / 1024).toFixed(1)} KB with Brotli (target 300 KB)`);
console.log(`channel round trip (getAppState, 1,800 calls): median ${median(roundTrips).toFixed(3)} ms (target 1 ms)`);
if (split) console.log(`traced start (${tracePath}): ${describeSplit(split)}`);
