// The first screens: loading, the first-run page, the layout, and what a page without the channel's
// secret gets.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { binary, dataFolder, screenshot, startAndOpen } from "./program.js";

test("first start shows the first-run page, later starts go straight to the layout", { timeout: 90000 }, async () => {
  assert.ok(binary, "VG_BINARY names the built program");
  const dataDir = dataFolder();
  try {
    let run = await startAndOpen(dataDir);
    try {
      const { page } = run;
      const policyViolations = [];
      page.on("console", (msg) => {
        if (/Content Security Policy/i.test(msg.text())) policyViolations.push(msg.text());
      });
      const response = await page.goto(run.url);
      assert.match(response.headers()["content-security-policy"], /^default-src 'self'; /);
      await page.getByTestId("welcome-page").waitFor({ timeout: 15000 });
      await page.getByRole("button", { name: "Open a new sheet" }).click();
      await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
      assert.deepEqual(policyViolations, []);
    } finally {
      await run.close();
    }

    run = await startAndOpen(dataDir);
    try {
      const { page } = run;
      await page.goto(run.url);
      await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
      // Dark theme and green accent by default, no inline accent variables.
      const root = await page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        accent: document.documentElement.dataset.accent,
        inline: document.documentElement.style.getPropertyValue("--vg-accent"),
        accentColour: getComputedStyle(document.documentElement).getPropertyValue("--vg-accent").trim(),
        rem: getComputedStyle(document.documentElement).fontSize,
      }));
      assert.deepEqual(root, { theme: "dark", accent: "green", inline: "", accentColour: "#16a06d", rem: "13px" });
      assert.equal(await page.getByTestId("title-file-name").textContent(), "Untitled");
      // The layout's regions, top to bottom.
      const order = await page.evaluate(() =>
        ["title-bar", "ribbon", "format-toolbar", "formula-bar", "sheet-grid", "sheet-tabs", "status-bar"].map(
          (id) => document.querySelector(`[data-testid="${id}"]`).getBoundingClientRect().top,
        ),
      );
      assert.deepEqual([...order].sort((a, b) => a - b), order);
      assert.equal(order[0], 0);
      await screenshot(page, "first-screen-dark");
    } finally {
      await run.close();
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test("the grid is drawn at the size it is shown at, with or without scrollbars taking room", { timeout: 90000 }, async () => {
  const cases = [
    { name: "scrollbars hidden", scrollbars: false },
    { name: "scrollbars taking room", scrollbars: true },
  ];
  for (const c of cases) {
    const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
    const run = await startAndOpen(dataDir, { scrollbars: c.scrollbars });
    try {
      const { page } = run;
      await page.goto(run.url);
      await page.locator('[role="grid"] [data-row]').first().waitFor({ timeout: 15000 });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 200))));
      const seen = await page.evaluate(() => {
        const scroller = document.querySelector('[data-testid="grid-scroller"]');
        const grid = scroller.querySelector('[role="grid"]').getBoundingClientRect();
        const cells = [...scroller.querySelectorAll("[data-row]")].map((el) => el.getBoundingClientRect());
        return {
          area: [scroller.clientWidth, scroller.clientHeight],
          grid: [grid.width, grid.height],
          cellsReach: [Math.max(...cells.map((b) => b.right)) - grid.left, Math.max(...cells.map((b) => b.bottom)) - grid.top],
        };
      });
      assert.deepEqual(seen.grid, seen.area, c.name);
      assert.ok(seen.cellsReach[0] >= seen.area[0] && seen.cellsReach[1] >= seen.area[1], `${c.name}: ${JSON.stringify(seen)}`);
    } finally {
      await run.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  }
});

test("the editor address skips the first-run page; a page without the secret stays unconnected", { timeout: 60000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });

    await page.goto(run.address.replace(/\/#.*/, "/index.html#" + "0".repeat(64)));
    await page.getByTestId("offline").waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId("main-layout").count(), 0);
    assert.equal(await page.getByText("Loading...").count(), 1);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
