// The ribbon, the format strip with its border picker, the window's shortcuts and the Cell Styles dialog,
// driven by clicks and keys; what they did is read back from the core and from the screen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell as cell, screenshot, startAndOpen } from "./program.js";

async function until(read, want, what) {
  let got;
  for (let i = 0; i < 100; i++) {
    got = await read();
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(got, want, what);
}

// The style of a cell as the toolbar would show it with that cell active.
async function styleOf(page, row, col) {
  await coreCall(page, "setActive", { row, col });
  return (await coreCall(page, "getWorkbookView")).activeStyle ?? {};
}

const value = async (page, row, col) => (await coreCall(page, "api:get_cell", { row, col })).value;
const formula = async (page, row, col) => (await coreCall(page, "api:get_cell", { row, col })).formula;

async function withPage(body, state = { "vellumgrid-onboarded": "1" }) {
  const dataDir = dataFolder(state);
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    await run.page.goto(run.url);
    await cell(run.page, "A1").waitFor({ timeout: 15000 });
    await body(run.page);
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const tabNames = ["File", "Data", "Formula", "Table", "Audit", "View", "Automate"];

test("ribbon tabs, undo and redo, the AI surface and the theme", { timeout: 120000 }, async () => {
  await withPage(async (page) => {
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    assert.deepEqual(await toolbar.getByRole("tab").allTextContents(), tabNames);
    assert.equal(await toolbar.getByRole("tab", { selected: true }).textContent(), "Data");
    for (const theme of ["dark", "light"]) {
      for (const name of tabNames) {
        await toolbar.getByRole("tab", { name }).click();
        await screenshot(page, `ribbon-${name.toLowerCase()}-${theme}`);
      }
      if (theme === "dark") await coreCall(page, "toggleTheme");
    }
    await toolbar.getByRole("tab", { name: "View" }).click();
    await toolbar.getByRole("button", { name: "Light Theme" }).waitFor({ state: "detached" }).catch(() => {});
    assert.equal(await toolbar.getByRole("button", { name: "Dark Theme" }).count(), 1);
    await toolbar.getByRole("button", { name: "Dark Theme" }).click();
    await toolbar.getByRole("button", { name: "Light Theme" }).waitFor();

    // Undo follows the history; Ctrl+Z and Ctrl+Y go through the window's shortcuts.
    const undo = toolbar.getByRole("button", { name: "Undo (Ctrl+Z)" });
    assert.equal(await undo.isDisabled(), true);
    await cell(page, "A1").click();
    await page.keyboard.type("5\n");
    await until(() => undo.isDisabled(), false, "undo enabled after an edit");
    await page.keyboard.press("Control+z");
    await until(() => value(page, 0, 0), null, "Ctrl+Z undid the edit");
    await page.keyboard.press("Control+y");
    await until(() => value(page, 0, 0), 5, "Ctrl+Y redid it");
    await page.keyboard.press("Control+Shift+Z");
    await until(() => value(page, 0, 0), 5, "Ctrl+Shift+Z is not redo");

    // "AI Formula" comes with the surface, without a restart.
    await toolbar.getByRole("tab", { name: "Formula" }).click();
    const model = toolbar.getByRole("group", { name: "Model" });
    assert.equal(await model.getByRole("button").count(), 2);
    const settings = (await coreCall(page, "getAppState")).settings;
    await coreCall(page, "updateSettings", { settings: { surfaces: { ...settings.surfaces, aiAssistant: true } } });
    await model.getByRole("button", { name: "AI Formula" }).waitFor();
    assert.equal(await page.getByTestId("menu-solver").getAttribute("title"), "Constrained optimization");

    // Table > Slicer puts a panel of the active column over the grid.
    await toolbar.getByRole("tab", { name: "Table" }).click();
    await toolbar.getByRole("button", { name: "Slicer" }).click();
    await page.getByRole("group", { name: "Slicer 5" }).waitFor();

    // Freeze Panes at C5, then again.
    await toolbar.getByRole("tab", { name: "View" }).click();
    await coreCall(page, "setActive", { row: 4, col: 2 });
    await toolbar.getByRole("button", { name: "Freeze Panes" }).click();
    await until(async () => (await coreCall(page, "getWorkbookView")).sheet.frozenRows, 4, "frozen rows");
    assert.equal((await coreCall(page, "getWorkbookView")).sheet.frozenCols, 2);
    await toolbar.getByRole("button", { name: "Freeze Panes" }).click();
    await until(async () => (await coreCall(page, "getWorkbookView")).sheet.frozenRows, 0, "unfrozen");
  });
});

test("the format strip and the border picker format the selection", { timeout: 120000 }, async () => {
  await withPage(async (page) => {
    const strip = page.getByRole("toolbar", { name: "Format" });
    await screenshot(page, "format-toolbar-dark");
    // A bold active cell over a plain one: "B" follows the active cell and clears bold on both.
    await coreCall(page, "setActive", { row: 0, col: 0 });
    await coreCall(page, "applyStyle", { style: { bold: true } });
    await coreCall(page, "setSelection", {
      selection: { active: { row: 0, col: 0 }, ranges: [{ start: { row: 0, col: 0 }, end: { row: 1, col: 0 } }] },
    });
    const bold = strip.getByRole("button", { name: "B", exact: true });
    await until(() => bold.getAttribute("aria-pressed"), "true", "B shows the active cell's bold");
    await bold.click();
    await until(() => bold.getAttribute("aria-pressed"), "false", "B switched off");
    assert.equal((await styleOf(page, 0, 0)).bold, false);
    assert.equal((await styleOf(page, 1, 0)).bold, false);
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);

    // Indent stops at 15; "0°" removes the rotation.
    await coreCall(page, "setActive", { row: 2, col: 2 });
    await coreCall(page, "applyStyle", { style: { indent: 15, textRotation: 45 } });
    await until(() => strip.getByLabel("Text Rotation").inputValue(), "45", "rotation shown");
    await strip.getByTitle("Increase Indent").click();
    await strip.getByLabel("Text Rotation").selectOption("0°");
    await until(async () => (await coreCall(page, "getWorkbookView")).activeStyle, { indent: 15 }, "indent 15, no rotation");
    await strip.getByLabel("Font Size").selectOption("20");
    await strip.getByLabel("Number Format").selectOption({ label: "Percent" });
    await until(
      async () => (await coreCall(page, "getWorkbookView")).activeStyle,
      { indent: 15, fontSize: 20, numberFormat: "0%" },
      "size and format",
    );

    // The border picker: opens under its button, applies and closes.
    await coreCall(page, "setActive", { row: 4, col: 1 });
    await page.getByTestId("borders-button").click();
    const popover = page.getByTestId("borders-popover");
    await popover.waitFor();
    const button = await page.getByTestId("borders-button").boundingBox();
    const box = await popover.boundingBox();
    assert.equal(Math.round(box.y), Math.round(button.y + button.height + 2));
    assert.equal(Math.round(box.x), Math.round(button.x));
    await screenshot(page, "border-popover-dark");
    await popover.getByRole("menuitem", { name: "All Borders" }).click();
    await popover.waitFor({ state: "detached" });
    const border = { width: 1, color: "var(--vg-text)", style: "solid" };
    await until(
      async () => (await coreCall(page, "getWorkbookView")).activeStyle,
      { borderTop: border, borderRight: border, borderBottom: border, borderLeft: border },
      "all borders",
    );
    await page.getByTestId("borders-button").click();
    await page.getByTestId("borders-popover").getByRole("menuitem", { name: "No Borders" }).click();
    await until(async () => (await coreCall(page, "getWorkbookView")).activeStyle, {}, "no borders");
    // A click beside the popover closes it.
    await page.getByTestId("borders-button").click();
    await page.mouse.click(600, 500);
    await page.getByTestId("borders-popover").waitFor({ state: "detached" });

    await coreCall(page, "toggleTheme");
    await page.getByTestId("borders-button").click();
    await screenshot(page, "border-popover-light");
  });
});

test("shortcuts: fill down, AutoSum, and a modal dialog keeps the others out", { timeout: 120000 }, async () => {
  await withPage(async (page) => {
    // Ctrl+D copies A1 down as a copy would.
    await coreCall(page, "setCellValue", { row: 0, col: 1, value: "1" });
    await coreCall(page, "setCellValue", { row: 1, col: 1, value: "2" });
    await coreCall(page, "setCellValue", { row: 2, col: 1, value: "3" });
    await coreCall(page, "setCellValue", { row: 0, col: 0, value: "=B1*2" });
    await cell(page, "A1").click();
    await cell(page, "A3").click({ modifiers: ["Shift"] });
    await until(async () => (await coreCall(page, "getWorkbookView")).selection.ranges[0].end.row, 2, "A1:A3 selected");
    await page.keyboard.press("Control+d");
    await until(() => formula(page, 2, 0), "B3*2", "filled down");
    assert.equal(await formula(page, 1, 0), "B2*2");
    await until(() => cell(page, "A3").textContent(), "6", "computed");

    // Alt+= under the numbers of column B.
    await cell(page, "B4").click();
    await page.keyboard.press("Alt+Equal");
    await until(() => formula(page, 3, 1), "SUM(B1:B3)", "AutoSum");
    assert.equal((await coreCall(page, "getWorkbookView")).isEditing, false);

    // A modal dialog: Ctrl+S does nothing, Escape closes it.
    await coreCall(page, "setDirty", { dirty: false });
    await coreCall(page, "toggleGoalSeek");
    const seek = page.getByRole("dialog", { name: "Goal Seek" });
    await seek.waitFor();
    await page.keyboard.press("Control+s");
    await page.keyboard.press("Control+b");
    await page.waitForTimeout(300);
    assert.equal((await coreCall(page, "getDialogRequest")) ?? null, null);
    assert.equal((await coreCall(page, "getAppState")).isDirty, false);
    await page.keyboard.press("Escape");
    await seek.waitFor({ state: "detached" });

    // Escape closes one dialog per press, in its order: Help before Find & Replace.
    await coreCall(page, "toggleHelp");
    await coreCall(page, "toggleFindReplace");
    await page.keyboard.press("Escape");
    await until(async () => (await coreCall(page, "getAppState")).showHelp, false, "help closed");
    assert.equal((await coreCall(page, "getAppState")).showFindReplace, true);
    await page.keyboard.press("Escape");
    await until(async () => (await coreCall(page, "getAppState")).showFindReplace, false, "find closed");

    // Zoom in three steps, then back.
    await cell(page, "C1").click();
    for (let i = 0; i < 3; i++) await page.keyboard.press("Control+Equal");
    await until(async () => (await coreCall(page, "getAppState")).settings.zoom, 1.3, "zoomed");
    await page.keyboard.press("Control+0");
    await until(async () => (await coreCall(page, "getAppState")).settings.zoom, 1, "reset");
  });
});

test("Cell Styles applies, saves and deletes named styles", { timeout: 120000 }, async () => {
  await withPage(async (page) => {
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await coreCall(page, "setActive", { row: 0, col: 0 });
    await toolbar.getByRole("tab", { name: "View" }).click();
    await toolbar.getByRole("button", { name: "Cell Styles" }).click();
    const dialog = page.getByRole("dialog", { name: "Cell Styles" });
    await dialog.waitFor();
    await dialog.getByTitle("Good").waitFor();
    assert.deepEqual(await dialog.locator("section h3").allTextContents(), [
      "Number Formats",
      "Titles & Headings",
      "Data & Cell Types",
      "Accent Colors",
    ]);
    await screenshot(page, "cell-styles-dark");

    await dialog.getByTitle("Good").click();
    await dialog.getByTestId("style-applied").waitFor();
    await until(async () => (await coreCall(page, "getWorkbookView")).activeStyle, { bgColor: "#C6EFCE", textColor: "#006100" }, "Good applied");
    // The mark goes after a moment.
    await dialog.getByTestId("style-applied").waitFor({ state: "detached", timeout: 3000 });

    // Saved from the active cell, kept across openings; two of one name go together.
    for (let i = 0; i < 2; i++) {
      await dialog.getByRole("button", { name: "Create Custom Style from Active Cell" }).click();
      assert.equal(await dialog.getByRole("button", { name: "Save" }).isDisabled(), true);
      await dialog.getByPlaceholder("Style name").fill("  Mine ");
      await dialog.getByPlaceholder("Style name").press("Enter");
      await dialog.getByPlaceholder("Style name").waitFor({ state: "detached" });
    }
    const customs = dialog.getByRole("region", { name: "Custom Styles" });
    await until(() => customs.getByTitle("Mine", { exact: true }).count(), 2, "two saved");
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
    await coreCall(page, "toggleCellStylePresets");
    await until(() => customs.getByTitle("Mine", { exact: true }).count(), 2, "still there");

    // Applying a saved style on another cell.
    await coreCall(page, "setActive", { row: 3, col: 3 });
    await customs.getByTitle("Mine", { exact: true }).first().click();
    await until(async () => (await coreCall(page, "getWorkbookView")).activeStyle, { bgColor: "#C6EFCE", textColor: "#006100" }, "Mine applied");
    await coreCall(page, "toggleTheme");
    await screenshot(page, "cell-styles-light");

    await customs.getByTitle("Mine", { exact: true }).first().hover();
    await customs.getByRole("button", { name: "Delete Mine" }).first().click();
    await customs.waitFor({ state: "detached" });

    // Escape closes it.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});
