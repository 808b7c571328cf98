// What moving the active cell costs the ribbon and the format strip in Chromium: 100 arrow-key moves
// along a row whose cells alternate between two styles, so the strip redraws on every move. From the page's
// own ring of render times, for each view: its own render (from its start to its last child; target 2 ms a
// move) and the time to the commit, which also takes in every other view the move redraws (formula bar,
// grid rows, status bar, Cell Lens) and the commit of them all. Median, 95th percentile and the longest;
// the longest of each is explained from a Chrome trace of the moves: collector pauses inside it, forced
// style and layout inside it, and the CPU time of the tightest traced step around it against that step's
// wall time (far less CPU than wall time: the thread was descheduled, the machine busy with other work).
// Usage: node bench/page/toolbar.mjs <path to vellumgrid>
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { median, openPageSession } from "./session.mjs";

const percentile = (xs, p) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))] : 0);
const ms = (x) => `${x.toFixed(2)} ms`;

// The renderer's main thread in a trace, with the offset from the page's clock to the trace's.
function readTrace(path, clockMark, clockAt) {
  const events = JSON.parse(readFileSync(path, "utf8")).traceEvents;
  const mark = events.find((e) => e.name === clockMark);
  const thread = `${mark.pid}:${mark.tid}`;
  const main = events.filter((e) => e.ph === "X" && `${e.pid}:${e.tid}` === thread);
  return { main, toTrace: (pageMs) => mark.ts + (pageMs - clockAt) * 1000 };
}

// What the trace shows inside the page-clock window [start, start + length].
function explain(trace, start, length) {
  const from = trace.toTrace(start);
  const to = from + length * 1000;
  const overlap = (names) =>
    trace.main
      .filter((e) => names.includes(e.name) && e.ts < to && e.ts + e.dur > from)
      .reduce((sum, e) => sum + Math.min(to, e.ts + e.dur) - Math.max(from, e.ts), 0) / 1000;
  // The tightest traced step around the window (the script call React rendered in, usually).
  const around = trace.main
    .filter((e) => e.tdur !== undefined && e.ts <= from && e.ts + e.dur >= to)
    .reduce((a, e) => (!a || e.dur < a.dur ? e : a), null);
  const parts = [
    `collector ${ms(overlap(["MinorGC", "MajorGC"]))}`,
    `forced style and layout ${ms(overlap(["Blink.ForcedStyleAndLayout.UpdateTime"]))}`,
  ];
  if (around) parts.push(`inside ${around.name} of ${ms(around.dur / 1000)} wall, ${ms(around.tdur / 1000)} CPU`);
  return parts.join(", ");
}

const { page, call, close } = await openPageSession("toolbar", process.argv[2]);
const traceDir = mkdtempSync(join(tmpdir(), "vg-bench-toolbar-"));
try {
  await page.goto(page.url().replace("/#", "/?started#"));
  await page.locator("[role=grid]").waitFor();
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
  await page.evaluate(() => Object.values(window.__vgRenderTimes).forEach((list) => (list.length = 0)));
  const browser = page.context().browser();
  const tracePath = join(traceDir, "moves.json");
  await browser.startTracing(page, {
    path: tracePath,
    categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink.user_timing", "toplevel"],
  });
  const clockAt = await page.evaluate(() => performance.mark("vg-bench-clock").startTime);
  const moves = 100;
  for (let i = 0; i < moves; i++) {
    await page.keyboard.press("ArrowRight");
    // Until the strip shows the new cell's style.
    await page.waitForFunction(
      (bold) => document.querySelector('[data-testid=format-toolbar] button[aria-pressed]')?.getAttribute("aria-pressed") === String(bold),
      i % 2 === 1,
    );
  }
  await browser.stopTracing();
  const renders = await page.evaluate(() => Object.fromEntries(Object.entries(window.__vgRenderTimes).map(([k, v]) => [k, [...v]])));
  const trace = readTrace(tracePath, "vg-bench-clock", clockAt);
  for (const name of ["ribbon", "formatToolbar"]) {
    const list = renders[name] ?? [];
    console.log(`${name}: ${list.length} renders over ${moves} moves${list.length ? "" : " (target 2 ms a move)"}`);
    if (!list.length) continue;
    for (const [label, of] of [
      ["own render", (r) => r.own ?? 0],
      ["to commit, with the other views", (r) => r.toCommit],
    ]) {
      const xs = list.map(of);
      let line = `  ${label}: median ${ms(median(xs))}, 95th percentile ${ms(percentile(xs, 0.95))}, longest ${ms(Math.max(...xs))}`;
      if (label === "own render") line += " (target 2 ms)";
      console.log(line);
      const longest = list.reduce((a, b) => (of(b) > of(a) ? b : a));
      console.log(`    the longest: own render ${ms(longest.own ?? 0)}; ${explain(trace, longest.start, of(longest))}`);
    }
  }
} finally {
  rmSync(traceDir, { recursive: true, force: true });
  await close();
}
