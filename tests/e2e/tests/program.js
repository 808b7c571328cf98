// Shared steps of the browser tests: start the program on its own data folder, open Debian's Chromium,
// talk to the core over a second channel socket from inside the page, and keep screenshots.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const binary = process.env.VG_BINARY;
export const chromiumPath = process.env.VG_CHROMIUM ?? "/usr/bin/chromium";
export const screenshotDir =
  process.env.VG_SCREENSHOTS ?? join(dirname(fileURLToPath(import.meta.url)), "..", "test-results", "screenshots");

// A fresh data folder; `state` (an object) becomes its state file.
export function dataFolder(state) {
  const dir = mkdtempSync(join(tmpdir(), "vg-e2e-data-"));
  if (state) {
    const folder = join(dir, "com.brackenmor.vellumgrid");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "vellumgrid-state.json"), JSON.stringify(state));
  }
  return dir;
}

// Starts the program and resolves `ready` once it printed `pattern`; `match` holds the match.
export function startProgram({ dataDir, args = ["--headless"], env = {}, pattern = /Vellumgrid UI on (http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64})/, file = binary }) {
  const child = spawn(file, args, {
    env: { ...process.env, LOCALAPPDATA: dataDir, VELLUMGRID_API: "", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stderr.on("data", (chunk) => (err += chunk));
  const match = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the program did not print ${pattern}: ${out} ${err}`)), 30000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on("exit", (code) => reject(new Error(`program ended with ${code}: ${out} ${err}`)));
  });
  match.catch(() => {});
  return { child, match, output: () => out };
}

// `scrollbars`: the page's scrollbars take room, as in the desktop window (the driver hides them).
export async function startAndOpen(dataDir, { query = "", env = {}, file = binary, scrollbars = false } = {}) {
  const program = startProgram({ dataDir, env, file });
  const address = (await program.match)[1];
  const profile = mkdtempSync(join(tmpdir(), "vg-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1200, height: 800 },
    ignoreDefaultArgs: scrollbars ? ["--hide-scrollbars"] : [],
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
  const page = context.pages()[0] ?? (await context.newPage());
  const url = query ? address.replace("/#", `/${query}#`) : address;
  return {
    page,
    context,
    address,
    url,
    program,
    async close() {
      await context.close().catch(() => {});
      program.child.kill("SIGTERM");
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Calls a core action over a socket of its own, opened from the page (so it carries the page's origin
// and secret), the way another part of the page would.
export async function coreCall(page, method, params = {}) {
  return page.evaluate(
    ([method, params]) =>
      new Promise((resolve, reject) => {
        const secret = location.hash.slice(1);
        const socket = new WebSocket(`ws://${location.host}/channel?token=${secret}`);
        socket.onopen = () => socket.send(JSON.stringify({ id: 1, method, params }));
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.id !== 1) return;
          socket.close();
          if ("error" in message) reject(new Error(message.error));
          else resolve(message.result);
        };
        socket.onerror = () => reject(new Error("socket failed"));
      }),
    [method, params],
  );
}

// A cell's shown value as the automation reads it.
export async function cellValue(page, row, col) {
  const cell = await coreCall(page, "api:get_cell", { row, col });
  return cell?.computedValue ?? cell?.value ?? null;
}

// Starts an action that waits on a file prompt, answers the prompt with `path` and resolves to the
// action's answer.
// Whether the running program has the shared library `name` ("libgsf-1") mapped. The web and compound-file
// libraries are opened on first use, so a test of that use can check it starts from the program without them.
export function hasLibrary(run, name) {
  return readFileSync(`/proc/${run.program.child.pid}/maps`, "utf8").includes(`/${name}.so`);
}

export async function throughPrompt(page, method, title, path) {
  const answer = coreCall(page, method);
  const prompt = page.getByRole("dialog", { name: title });
  await prompt.waitFor({ timeout: 15000 });
  await prompt.getByRole("textbox").fill(path);
  await prompt.getByRole("textbox").press("Enter");
  return answer;
}

// The painted background of a grid cell (the first ancestor that has one).
export async function backgroundAt(page, row, col) {
  const cell = page.locator(`[data-row="${row}"][data-col="${col}"]`).first();
  return cell.evaluate((el) => {
    for (let node = el; node; node = node.parentElement) {
      const color = getComputedStyle(node).backgroundColor;
      if (color && color !== "rgba(0, 0, 0, 0)") return color;
    }
    return "";
  });
}

// LibreOffice's reading of a workbook file, as the lines of its CSV (written into `docs`).
export function officeCsv(docs, path) {
  const profile = mkdtempSync(join(tmpdir(), "vg-e2e-office-"));
  try {
    execFileSync("soffice", [`-env:UserInstallation=file://${profile}`, "--headless", "--convert-to", "csv",
      "--outdir", docs, path], { stdio: "ignore", timeout: 90000 });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  return readFileSync(path.replace(/\.[^.]+$/, ".csv"), "utf8").trim().split("\n");
}

// Reads until the answer is `want` (a value, or a list or record compared by content; up to `tries` reads
// 50 ms apart, 5 s by default), then checks it.
export async function until(read, want, what, tries = 100) {
  const same = (got) => got === want || (typeof want === "object" && JSON.stringify(got) === JSON.stringify(want));
  let last;
  for (let i = 0; i < tries; i++) {
    last = await read().catch(() => undefined);
    if (same(last)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(last, want, what);
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

// The grid cell of an A1 address, as the grid labels it for assistive technology.
export function gridCell(page, a1) {
  const m = /^([A-Z]+)(\d+)$/.exec(a1);
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return page.locator(`[role=gridcell][aria-rowindex="${m[2]}"][aria-colindex="${col}"]`).first();
}
