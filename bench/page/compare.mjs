// Two or more builds' page start compared start for start: the programs are started in turn (the first
// one first in one round, the next one first in the next), so a change in the machine's load falls on
// all of them alike. Prints, per build, the medians of the program's start to its address and of the
// page's own marks from navigation, and the median total from the program's start to the painted layout.
// With --cpu each start is also traced, and the page thread's busy and CPU time from navigation to the
// painted layout is given (the figure least moved by other work on the machine; tracing slows the start
// itself a little, alike for every build).
// Usage: node bench/page/compare.mjs <vellumgrid> <vellumgrid> [...] [--runs N] [--cpu]
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { splitPageThread, traceCategories } from "./startTrace.mjs";
import { startProgram } from "./startProgram.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { chromium } = await import(join(root, "tests/e2e/node_modules/playwright-core/index.mjs"));
const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 12;
const cpuAt = args.indexOf("--cpu");
const withCpu = cpuAt >= 0;
if (withCpu) args.splice(cpuAt, 1);
const binaries = args;
if (binaries.length < 2 || !(runs > 0)) throw new Error("usage: compare.mjs <vellumgrid> <vellumgrid> [...] [--runs N] [--cpu]");
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const marks = ["vg-script-run", "vg-channel-open", "vg-layout-rendered", "vg-layout-painted"];
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const work = mkdtempSync(join(tmpdir(), "vg-bench-compare-"));
const figures = binaries.map(() => ({ program: [], marks: marks.map(() => []), total: [], busy: [], cpu: [] }));

for (let round = 0; round < runs; round++) {
  for (let k = 0; k < binaries.length; k++) {
    const b = (k + round) % binaries.length;
    const dataDir = mkdtempSync(join(work, "data-"));
    mkdirSync(join(dataDir, "com.brackenmor.vellumgrid"));
    writeFileSync(join(dataDir, "com.brackenmor.vellumgrid", "vellumgrid-state.json"), '{"vellumgrid-onboarded":"1"}');
    const { child, url, startMs, ready } = await startProgram(binaries[b], dataDir);
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    const page = await context.newPage();
    const tracePath = join(work, "start.json");
    if (withCpu) await browser.startTracing(page, { path: tracePath, categories: traceCategories });
    await page.goto(url, { waitUntil: "commit" });
    await ready;
    await page.waitForFunction(() => performance.getEntriesByName("vg-layout-painted").length > 0, null, { timeout: 15000, polling: 50 });
    if (withCpu) {
      await browser.stopTracing();
      const split = splitPageThread(JSON.parse(readFileSync(tracePath, "utf8")), new URL(url).origin);
      figures[b].busy.push(split.busy);
      figures[b].cpu.push(split.cpu);
    }
    const times = await page.evaluate((names) => names.map((n) => performance.getEntriesByName(n)[0]?.startTime ?? NaN), marks);
    times.forEach((ms, i) => figures[b].marks[i].push(ms));
    figures[b].program.push(startMs);
    figures[b].total.push(startMs + times.at(-1));
    await context.close();
    child.kill("SIGTERM");
  }
}
await browser.close();
rmSync(work, { recursive: true, force: true });

console.log(`${runs} starts of each build, in turn (medians, ms):`);
binaries.forEach((binary, b) => {
  const f = figures[b];
  const steps = marks.map((n, i) => `${n.slice(3)} ${median(f.marks[i]).toFixed(0)}`).join(", ");
  const cpu = withCpu ? `; page thread busy ${median(f.busy)}, CPU ${median(f.cpu)}` : "";
  console.log(`${binary}\n  start to address ${median(f.program).toFixed(0)}; from navigation: ${steps}; start to painted ${median(f.total).toFixed(0)}${cpu}`);
});
