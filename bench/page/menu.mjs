// Opening the cell context menu in Chromium: a secondary click on a cell of a filled screen, up to the
// first frame with the menu drawn. Reported: the page's work for it (script, style and layout time from
// Chromium's own counters, so waiting for frames is not counted), median and longest of 20 openings,
// each closed again with Escape before the next;                               target 4 ms of page work
// Usage: node bench/page/menu.mjs <path to vellumgrid>
import { median, openPageSession, pageWorkMeter } from "./session.mjs";

const { context, page, call, close } = await openPageSession("menu", process.argv[2]);
try {
  // A screen of values and a comment on the active cell, so the menu offers its longer comment group.
  const rows = [];
  for (let r = 0; r < 40; r++) rows.push(Array.from({ length: 15 }, (_, c) => String(r * 15 + c)).join("\t"));
  await call("pasteFromSystem", { text: rows.join("\n") });
  await call("setCellComment", { row: 0, col: 0, comment: "Checked" });
  await page.locator('[role=gridcell][aria-rowindex="6"][aria-colindex="4"]').waitFor();
  const box = await page.locator('[role=gridcell][aria-rowindex="6"][aria-colindex="4"]').boundingBox();
  const menu = page.locator("[data-testid=context-menu]");
  // The frame after the one that drew the menu has started, so the drawing frame's work is counted.
  const painted = () =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          const check = () =>
            document.querySelector("[data-testid=context-menu] [role=menuitem]")
              ? requestAnimationFrame(() => resolve())
              : requestAnimationFrame(check);
          requestAnimationFrame(check);
        }),
    );
  const work = await pageWorkMeter(context, page);
  // The same wait without a menu to open: what the measuring itself costs, taken off every reading.
  const idle = [];
  for (let i = 0; i < 5; i++) {
    const before = await work();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
    idle.push((await work()) - before);
  }
  const overhead = median(idle);
  const openings = [];
  for (let i = 0; i < 21; i++) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
    const before = await work();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
    await painted();
    const ms = (await work()) - before - overhead;
    // The first opening also compiles the menu's code paths; it is left out of the figures.
    if (i > 0) openings.push(ms);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
  }
  console.log(
    `opening the cell menu, page work: median ${median(openings).toFixed(2)} ms, longest ${Math.max(...openings).toFixed(2)} ms over ${openings.length} (target 4 ms)`,
  );
} finally {
  await close();
}
