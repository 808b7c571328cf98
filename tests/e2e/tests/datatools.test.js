// Find & Replace and the multi-level sort as a user works them: typing into the find box shows the count
// and selects the first match, the arrows wrap, "All" replaces every match and one undo takes it back;
// three sort levels order a table under its header row. Screenshots of both in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell, screenshot, startAndOpen, until } from "./program.js";

const valueAt = async (page, row, col) => (await coreCall(page, "api:get_cell", { row, col })).value;
const activeCell = async (page) => (await coreCall(page, "api:get_selection")).active;

async function waitFor(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

test("find, step, replace all and undo; a three-level sort", { timeout: 120000 }, async () => {
  const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
  const run = await startAndOpen(dataDir);
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    const cells = [
      ["A1", 0, 0, "ab"],
      ["B2", 1, 1, "xab"],
      ["C3", 2, 2, "abc"],
      ["A4", 3, 0, "AB"],
      ["B5", 4, 1, "cab"],
      ["C6", 5, 2, "none"],
    ];
    for (const [, row, col, value] of cells) await coreCall(page, "setCellValue", { row, col, value });
    await coreCall(page, "setActive", { row: 9, col: 5 });

    await coreCall(page, "toggleFindReplace");
    const panel = page.getByRole("dialog", { name: "Find & Replace" });
    await panel.waitFor();
    const findBox = panel.getByPlaceholder("Find...");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Find...");
    await findBox.pressSequentially("ab");
    const result = panel.getByTestId("find-result");
    await waitFor(async () => (await result.textContent()) === "1 of 5 matches", "1 of 5 matches");
    assert.equal(await activeCell(page), "A1");
    await screenshot(page, "find-panel-dark");

    await panel.getByTitle("Find Next").click();
    await waitFor(async () => (await result.textContent()) === "2 of 5 matches", "2 of 5");
    assert.equal(await activeCell(page), "B2");
    await findBox.press("Shift+Enter"); // also the next match
    await waitFor(async () => (await activeCell(page)) === "C3", "C3");
    await panel.getByTitle("Find Previous").click();
    await panel.getByTitle("Find Previous").click();
    await panel.getByTitle("Find Previous").click();
    await waitFor(async () => (await result.textContent()) === "5 of 5 matches", "wrap to the last");
    await panel.getByTitle("Find Next").click();
    await waitFor(async () => (await activeCell(page)) === "A1", "wrap to the first");

    await panel.getByTitle("Case Sensitive").click();
    await waitFor(async () => (await result.textContent()) === "1 of 4 matches", "case-sensitive count");
    assert.equal(await panel.getByTitle("Case Sensitive").getAttribute("aria-pressed"), "true");
    await panel.getByTitle("Case Sensitive").click();
    await waitFor(async () => (await result.textContent()) === "1 of 5 matches", "back to 5");

    await panel.getByPlaceholder("Replace with...").fill("zz");
    await panel.getByTitle("Replace All").click();
    await waitFor(async () => (await result.textContent()) === "No matches", "nothing left");
    assert.deepEqual(
      await Promise.all(cells.map(([, row, col]) => valueAt(page, row, col))),
      ["zz", "xzz", "zzc", "zz", "czz", "none"],
    );
    await coreCall(page, "undo");
    assert.deepEqual(
      await Promise.all(cells.map(([, row, col]) => valueAt(page, row, col))),
      cells.map((c) => c[3]),
    );
    await findBox.fill("");
    await waitFor(async () => (await result.textContent()) === "", "empty line");
    await findBox.fill("qqq");
    await waitFor(async () => (await result.textContent()) === "No matches", "No matches");
    await coreCall(page, "updateSettings", { settings: { theme: "light" } });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await findBox.fill("ab");
    await waitFor(async () => (await result.textContent()) === "1 of 5 matches", "light count");
    await screenshot(page, "find-panel-light");
    await panel.getByTitle("Close Find & Replace").click();
    await panel.waitFor({ state: "detached" });

    // A table under a header row, sorted by city, then age descending, then name.
    const everything = { start: { row: 0, col: 0 }, end: { row: 9, col: 5 } };
    await coreCall(page, "setSelection", { selection: { active: { row: 0, col: 0 }, ranges: [everything] } });
    await coreCall(page, "deleteCells");
    const table = [
      ["Name", "City", "Age"],
      ["Eve", "Oslo", "30"],
      ["Bob", "Bergen", "25"],
      ["Ann", "Oslo", "30"],
      ["Dan", "Bergen", "40"],
      ["Cid", "Oslo", "41"],
    ];
    for (let r = 0; r < table.length; r++)
      for (let c = 0; c < 3; c++) await coreCall(page, "setCellValue", { row: r, col: c, value: table[r][c] });
    await coreCall(page, "updateSettings", { settings: { theme: "dark" } });
    await coreCall(page, "toggleSortDialog");
    const dialog = page.getByRole("dialog", { name: "Sort (Multi-Level)" });
    await dialog.waitFor();
    await waitFor(async () => (await dialog.getByLabel("Sort by column").locator("option").count()) === 3, "choices");
    assert.deepEqual(await dialog.getByLabel("Sort by column").locator("option").allTextContents(), [
      "A: Name",
      "B: City",
      "C: Age",
    ]);
    await dialog.getByLabel("Sort by column").selectOption({ label: "B: City" });
    await dialog.getByRole("button", { name: "+ Add Level" }).click();
    await dialog.getByRole("button", { name: "+ Add Level" }).click();
    assert.equal(await dialog.getByRole("button", { name: "+ Add Level" }).count(), 0); // three levels at most
    const thenColumns = dialog.getByLabel("Then by column");
    const thenDirections = dialog.getByLabel("Then by direction");
    assert.equal(await thenColumns.nth(0).inputValue(), "0"); // the first column no level used
    await thenColumns.nth(0).selectOption({ label: "C: Age" });
    await thenDirections.nth(0).selectOption({ label: "Z to A" });
    await thenColumns.nth(1).selectOption({ label: "A: Name" });
    await screenshot(page, "sort-dialog-dark");
    await dialog.getByRole("button", { name: "Sort" }).click();
    await dialog.waitFor({ state: "detached" });
    const names = async () => Promise.all([0, 1, 2, 3, 4, 5].map((r) => valueAt(page, r, 0)));
    await waitFor(async () => (await valueAt(page, 1, 0)) === "Dan", "sorted");
    assert.deepEqual(await names(), ["Name", "Dan", "Bob", "Cid", "Ann", "Eve"]);
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);

    await coreCall(page, "updateSettings", { settings: { theme: "light" } });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await coreCall(page, "toggleSortDialog");
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "+ Add Level" }).click();
    await screenshot(page, "sort-dialog-light");
    await dialog.getByRole("button", { name: "Remove level" }).first().click();
    assert.equal(await dialog.getByRole("button", { name: "Remove level" }).count(), 0); // the last stays
    await page.keyboard.press("Escape"); // the global shortcuts close it
    await dialog.waitFor({ state: "detached" });
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

// A loaded machine answers late, never wrongly: each check reads for up to 15 s.
const eventually = (read, want, what) => until(read, want, what, 300);

test("the cell menu sorts a column and splits text into columns; a filter marks its column", { timeout: 120000 }, async () => {
  const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    await page.goto(run.url);
    await gridCell(page, "A1").waitFor({ timeout: 15000 });
    const shown = (cells) => Promise.all(cells.map((a1) => gridCell(page, a1).textContent()));
    const menuItem = (label) =>
      page.getByTestId("context-menu").getByRole("menuitem", { name: label, exact: true });

    await gridCell(page, "A1").click();
    await page.keyboard.type("pear\napple\nfig\nbanana\n");
    await gridCell(page, "A2").click();
    await gridCell(page, "A3").click({ button: "right" }); // acts on the active cell's column
    await menuItem("Sort A-Z").click();
    await eventually(() => shown(["A1", "A2", "A3", "A4"]), ["apple", "banana", "fig", "pear"], "A-Z");
    assert.equal(await page.getByTestId("title-file-name").textContent(), "Untitled *");
    await gridCell(page, "A2").click({ button: "right" });
    await menuItem("Sort Z-A").click();
    await eventually(() => shown(["A1", "A2", "A3", "A4"]), ["pear", "fig", "banana", "apple"], "Z-A");

    // Text to Columns splits the first column of the selection at the delimiter typed into its prompt.
    await gridCell(page, "C1").click();
    await page.keyboard.type("Oslo, Norway, 700000\nBergen,Norway,290000\n");
    await gridCell(page, "C1").click();
    await gridCell(page, "C2").click({ modifiers: ["Shift"] });
    await gridCell(page, "C2").click({ button: "right" });
    await menuItem("Text to Columns...").click();
    const prompt = page.getByRole("dialog", { name: "Text to Columns" });
    await prompt.waitFor();
    assert.equal(await prompt.getByLabel("Delimiter (comma, semicolon, tab, space, or custom):").inputValue(), ",");
    await screenshot(page, "text-to-columns-prompt-dark");
    await prompt.getByRole("textbox").press("Enter");
    await prompt.waitFor({ state: "detached" });
    await eventually(
      () => shown(["C1", "D1", "E1", "C2", "D2", "E2"]),
      ["Oslo", "Norway", "700000", "Bergen", "Norway", "290000"],
      "split at commas",
    );
    assert.equal((await coreCall(page, "api:get_cell", { row: 0, col: 4 })).value, 700000); // read as typed

    // TAB (any case) splits at tab characters, which a cell cannot be typed with; an empty text at commas.
    await coreCall(page, "setCellValue", { row: 5, col: 0, value: "x\ty" });
    await gridCell(page, "A6").click();
    await gridCell(page, "A6").click({ button: "right" });
    await menuItem("Text to Columns...").click();
    await prompt.getByRole("textbox").fill("Tab");
    await prompt.getByRole("button", { name: "OK" }).click();
    await eventually(() => shown(["A6", "B6"]), ["x", "y"], "split at the tab");
    await gridCell(page, "A7").click();
    await page.keyboard.type("p,q\n");
    await gridCell(page, "A7").click();
    await gridCell(page, "A7").click({ button: "right" });
    await menuItem("Text to Columns...").click();
    await prompt.getByRole("textbox").fill("");
    await prompt.getByRole("textbox").press("Enter");
    await eventually(() => shown(["A7", "B7"]), ["p", "q"], "an empty delimiter splits at commas");
    await page.keyboard.press("Control+z"); // one step takes the split back
    await eventually(() => shown(["A7", "B7"]), ["p,q", ""], "undone");

    // A filter set over automation: its column's header carries the mark and the grid leaves the hidden
    // rows out.
    await coreCall(page, "api:apply_filter", { col: 0, values: ["pear", "banana", "x"] });
    await gridCell(page, "A2").waitFor({ state: "detached" });
    const header = page.locator('[data-testid=column-header][data-col="0"]');
    assert.equal(await header.textContent(), "A▼");
    assert.equal(await gridCell(page, "A3").textContent(), "banana");
    await screenshot(page, "filter-header-dark");
    await coreCall(page, "api:clear_filter");
    await gridCell(page, "A2").waitFor();
    assert.equal(await header.textContent(), "A");
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
