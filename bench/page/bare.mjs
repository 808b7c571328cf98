// The page's start as run.mjs measures it, but with Chromium driven over a bare DevTools connection
// instead of the browser-test driver. The driver switches on the DevTools Runtime domain for every page,
// and with it on the first run of the page's scripts takes much longer (the browser collects details
// for stack traces as the scripts start); this shows the start without that, and, with --runtime, with
// only that switched on, so the two can be compared start for start.
// Usage: node --experimental-websocket bench/page/bare.mjs <path to vellumgrid> [--runtime] [runs]
// (Node 22 and later have WebSocket without the flag.)
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startProgram } from "./startProgram.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const args = process.argv.slice(2);
const withRuntime = args.includes("--runtime");
const [binary = join(root, "build/host/vellumgrid"), runsText = "10"] = args.filter((a) => a !== "--runtime");
const runs = Number(runsText);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The switches the browser-test driver starts Chromium with that bear on a page's speed.
const switches = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--hide-scrollbars",
  "--mute-audio",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-extensions",
  "--disable-background-networking",
  "--disable-background-timer-throttling",
  "--disable-backgrounding-occluded-windows",
  "--disable-renderer-backgrounding",
  "--disable-back-forward-cache",
  "--disable-component-update",
  "--disable-default-apps",
  "--disable-dev-shm-usage",
  "--disable-hang-monitor",
  "--disable-ipc-flooding-protection",
  "--disable-features=PaintHolding,OptimizationHints,MediaRouter",
  "--disable-field-trial-config",
  "--force-color-profile=srgb",
  "--metrics-recording-only",
  "--password-store=basic",
  "--use-mock-keychain",
  "--window-size=1200,800",
];

const profile = mkdtempSync(join(tmpdir(), "vg-bench-bare-"));
const chromium = spawn("/usr/bin/chromium", [...switches, "--remote-debugging-port=0", `--user-data-dir=${profile}`, "about:blank"]);
const endpoint = await new Promise((resolve, reject) => {
  let err = "";
  chromium.stderr.on("data", (chunk) => {
    err += chunk;
    const m = err.match(/DevTools listening on (ws:\S+)/);
    if (m) resolve(m[1]);
  });
  chromium.on("exit", (code) => reject(new Error(`chromium ended with ${code}: ${err}`)));
});
const socket = new WebSocket(endpoint);
await new Promise((resolve) => (socket.onopen = resolve));
let lastId = 0;
const replies = new Map();
socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.id && replies.has(message.id)) {
    replies.get(message.id)(message);
    replies.delete(message.id);
  }
};
const send = (method, params = {}, sessionId) =>
  new Promise((resolve, reject) => {
    const id = ++lastId;
    replies.set(id, (m) => (m.error ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result)));
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });

// Read in the page once it is up: its start-up marks and how long the first run of its module scripts
// held the page's thread (long animation frames; a run under 50 ms is not reported and counts as 0).
const readPage = `new Promise((resolve) => {
  const marks = ["vg-script-run", "vg-layout-painted"].map((n) => performance.getEntriesByName(n)[0]?.startTime ?? NaN);
  new PerformanceObserver((list) => {
    const modules = list.getEntries().flatMap((f) => f.scripts).filter((s) => s.invokerType === "module-script");
    resolve({ marks, moduleMs: modules.reduce((sum, s) => sum + s.duration, 0) });
  }).observe({ type: "long-animation-frame", buffered: true });
})`;

const figures = { program: [], scriptRun: [], painted: [], modules: [], total: [] };
for (let i = 0; i < runs; i++) {
  const dataDir = mkdtempSync(join(tmpdir(), "vg-bench-bare-data-"));
  mkdirSync(join(dataDir, "com.brackenmor.vellumgrid"));
  writeFileSync(join(dataDir, "com.brackenmor.vellumgrid", "vellumgrid-state.json"), '{"vellumgrid-onboarded":"1"}');
  const { child, url, startMs, ready } = await startProgram(binary, dataDir);
  const { browserContextId } = await send("Target.createBrowserContext");
  const { targetId } = await send("Target.createTarget", { url: "about:blank", browserContextId });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  // As the driver does, less its Runtime domain unless asked: the page's lifecycle and focus.
  await send("Page.enable", {}, sessionId);
  await send("Emulation.setFocusEmulationEnabled", { enabled: true }, sessionId);
  if (withRuntime) await send("Runtime.enable", {}, sessionId);
  await send("Page.navigate", { url }, sessionId);
  await ready;
  const { result } = await send("Runtime.evaluate", { expression: readPage, awaitPromise: true, returnByValue: true }, sessionId);
  const { marks, moduleMs } = result.value;
  figures.program.push(startMs);
  figures.scriptRun.push(marks[0]);
  figures.painted.push(marks[1]);
  figures.modules.push(moduleMs);
  figures.total.push(startMs + marks[1]);
  await send("Target.disposeBrowserContext", { browserContextId });
  child.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
socket.close();
chromium.kill();

const m = (xs) => median(xs).toFixed(0);
console.log(`bare DevTools connection${withRuntime ? " with the Runtime domain on" : ""}, ${runs} starts (medians):`);
console.log(`  program start to address ${m(figures.program)} ms; from navigation: script-run ${m(figures.scriptRun)}, layout-painted ${m(figures.painted)} ms`);
console.log(`  first run of the module scripts ${m(figures.modules)} ms (0: under 50 ms)`);
console.log(`  program start to first painted layout ${m(figures.total)} ms (target 300 ms)`);
