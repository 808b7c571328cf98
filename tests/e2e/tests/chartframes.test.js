// Charts on the sheet as a user makes them: B2:D6 selected, "Insert Chart" from the ribbon's "Chart"
// button and from the grid menu, the chart floating at 100/50 over the cells with its legend, redrawn when
// a cell it reads changes, scrolling with the cells, renamed from its title bar, restyled in "Chart
// Options" (legend on every side, dashed grid lines) and deleted with its X button.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell, screenshot, startAndOpen, until } from "./program.js";

test("insert, redraw, rename, restyle and delete a chart over the grid", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    page.setDefaultTimeout(10000);
    await page.goto(run.url);
    await gridCell(page, "A1").waitFor({ timeout: 15000 });
    for (let r = 1; r <= 5; r++)
      for (let c = 1; c <= 3; c++) await coreCall(page, "setCellValue", { row: r, col: c, value: String(r * 10 + c) });
    await gridCell(page, "B2").click();
    await gridCell(page, "D6").click({ modifiers: ["Shift"] });

    // The ribbon's button opens the dialog with the selection as data; Escape closes it.
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "Table" }).click();
    await toolbar.getByRole("button", { name: "Chart", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Insert Chart" });
    await dialog.waitFor();
    const dataRange = dialog.getByLabel("Data Range (e.g. A1:A10)");
    await until(() => dataRange.inputValue(), "B2:D6", "the selection is proposed");
    assert.equal(await dialog.getByRole("button", { name: "Bar", exact: true }).getAttribute("aria-pressed"), "true");
    assert.equal(await dialog.getByRole("button", { name: "Insert Chart" }).isEnabled(), true);
    await dataRange.fill("A1");
    await until(() => dialog.getByRole("button", { name: "Insert Chart" }).isEnabled(), false, "one cell is refused");
    await dialog.getByRole("button", { name: "Pie", exact: true }).click();
    assert.equal(await dialog.getByLabel("X-Axis Title").count(), 0);
    await screenshot(page, "chart-insert-dialog");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    // The grid menu opens it again from its start values.
    await gridCell(page, "C3").click({ button: "right" });
    await page.getByTestId("context-menu").getByRole("menuitem", { name: "Insert Chart...", exact: true }).click();
    await dialog.waitFor();
    await until(() => dataRange.inputValue(), "B2:D6", "start values again");
    assert.equal(await dialog.getByLabel("X-Axis Title").count(), 1);
    await dialog.getByRole("button", { name: "Insert Chart" }).click();
    await dialog.waitFor({ state: "detached" });

    const frame = page.getByTestId("chart-frame");
    await frame.waitFor();
    const scroller = await page.getByTestId("grid-scroller").boundingBox();
    const box = await frame.boundingBox();
    assert.equal(Math.round(box.x - scroller.x), 100);
    assert.equal(Math.round(box.y - scroller.y), 50);
    assert.equal(Math.round(box.width), 400);
    assert.equal(await frame.getByTestId("chart-title").textContent(), "Chart");
    assert.equal(await frame.getByTestId("chart-legend").textContent(), "Series 1");
    // Fifteen values, one bar each.
    assert.equal(await frame.locator("[data-testid=chart-drawing] svg rect[opacity='0.85']").count(), 15);
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);
    await screenshot(page, "chart-frame-bottom-legend");

    // Typing into a cell the chart reads draws it anew: the elements that changed are brought up to date
    // in place, the others stay, and the page holds exactly what the core's new drawing parses to.
    const version = await frame.getAttribute("data-version");
    const drawing = frame.getByTestId("chart-drawing");
    await drawing.evaluate((el) => el.querySelectorAll("*").forEach((e) => (e.__before = true)));
    await gridCell(page, "F10").click();
    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await until(() => coreCall(page, "api:get_cell", { row: 9, col: 5 }).then((c) => c.value), 5, "F10 typed");
    assert.equal(await frame.getAttribute("data-version"), version, "an edit outside the chart draws nothing");
    // D6 lies under the chart: reach it from F6 with the keyboard.
    await gridCell(page, "F6").click();
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("500");
    await page.keyboard.press("Enter");
    await until(async () => (await frame.getAttribute("data-version")) !== version, true, "the chart is redrawn");
    assert.match(await drawing.innerHTML(), />500</);
    const { svg } = (await coreCall(page, "chartDrawings")).charts[0];
    const kept = await drawing.evaluate((el, svg) => {
      const parsed = document.createElement("div");
      parsed.innerHTML = svg;
      const elements = [...el.querySelectorAll("*")];
      return { same: parsed.innerHTML === el.innerHTML, kept: elements.filter((e) => e.__before).length, all: elements.length };
    }, svg);
    assert.equal(kept.same, true, "the drawing on the page is the core's");
    assert.ok(kept.kept === kept.all, `every element kept its place (${kept.kept} of ${kept.all})`);

    // Renaming from the title bar; an empty title shows "Chart".
    await frame.getByTestId("chart-title").click();
    const titleField = frame.getByTestId("chart-title-input");
    assert.equal(await titleField.inputValue(), "Chart");
    await titleField.fill("Quarterly sales");
    await titleField.press("Enter");
    await until(() => frame.getByTestId("chart-title").textContent(), "Quarterly sales", "renamed");
    await frame.getByTestId("chart-title").click();
    await titleField.fill("");
    await gridCell(page, "H20").click();
    await until(() => frame.getByTestId("chart-title").textContent(), "Chart", "an empty title shows Chart");

    // The options panel: dashed grid lines, then the legend on every side.
    await frame.hover();
    await frame.getByRole("button", { name: "Chart options" }).click();
    const panel = page.getByRole("dialog", { name: "Chart Options" });
    await panel.waitFor();
    assert.equal(await panel.getByLabel("Font Size").inputValue(), "9");
    await panel.getByLabel("Grid Lines").selectOption("dashed");
    await until(
      () => frame.locator("[data-testid=chart-drawing] line[stroke-dasharray='3 3']").count().then((n) => n > 0),
      true,
      "dashed grid lines",
    );
    await screenshot(page, "chart-options-dashed");
    // Left and right both give a 280 px drawing area, so each side is waited for by where the legend is.
    const legendBeside = {
      top: (legend, drawing) => legend.y + legend.height <= drawing.y + 1,
      left: (legend, drawing) => legend.x + legend.width <= drawing.x + 1,
      right: (legend, drawing) => drawing.x + drawing.width <= legend.x + 1,
    };
    for (const side of ["top", "left", "right"]) {
      await panel.getByLabel("Legend Position").selectOption(side);
      await until(
        async () => {
          const width = await frame.getByTestId("chart-drawing").evaluate((el) => el.style.width);
          const legend = await frame.getByTestId("chart-legend").boundingBox();
          const drawing = await frame.getByTestId("chart-drawing").boundingBox();
          return `${width} ${Boolean(legend && drawing && legendBeside[side](legend, drawing))}`;
        },
        `${side === "top" ? "400px" : "280px"} true`,
        `drawing area beside a ${side} legend`,
      );
      await screenshot(page, `chart-frame-${side}-legend`);
    }
    await panel.getByLabel("Legend Position").selectOption("none");
    await frame.getByTestId("chart-legend").waitFor({ state: "detached" });
    await panel.getByRole("button", { name: "Close" }).click();
    await panel.waitFor({ state: "detached" });

    // The chart scrolls with the cells.
    await page.getByTestId("grid-scroller").evaluate((el) => (el.scrollTop = 30));
    await until(async () => Math.round((await frame.boundingBox()).y - scroller.y), 20, "moved up with the cells");
    await page.getByTestId("grid-scroller").evaluate((el) => (el.scrollTop = 0));

    // The X button deletes it at once.
    await frame.hover();
    await frame.getByRole("button", { name: "Delete chart" }).click();
    await frame.waitFor({ state: "detached" });
    assert.deepEqual((await coreCall(page, "chartDrawings")).charts, []);
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
