// Starting the program for the start-up benchmarks (run.mjs, bare.mjs).
import { spawn } from "node:child_process";

// Starts `binary --headless` with its data in `dataDir`; answers its address, the time from the start to
// the address, and a promise of its "page ready" line (printed once the page's first screen is up), so the
// page is not touched by the measurement while it starts.
export function startProgram(binary, dataDir) {
  const t0 = performance.now();
  const child = spawn(binary, ["--headless"], { env: { ...process.env, LOCALAPPDATA: dataDir, VELLUMGRID_API: "" } });
  let out = "";
  let pageReady;
  const ready = new Promise((resolve) => (pageReady = resolve));
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("Vellumgrid page ready")) pageReady();
      const m = out.match(/Vellumgrid UI on (\S+)/);
      if (m) resolve({ child, url: m[1], startMs: performance.now() - t0, ready });
    });
    child.on("exit", (code) => reject(new Error(`program ended with ${code}`)));
  });
}
