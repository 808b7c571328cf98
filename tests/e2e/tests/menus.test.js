// The cell context menu and the comment dialog, driven as a user drives them: a secondary click, a choice,
// typing into the comment dialog and the prompts, checked by what is on the screen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, screenshot, startAndOpen } from "./program.js";

const cell = (page, a1) => {
  const m = /^([A-Z]+)(\d+)$/.exec(a1);
  let col = 0;
  for (const ch of m[1]) col = col * 26 + ch.charCodeAt(0) - 64;
  return page.locator(`[role=gridcell][aria-rowindex="${m[2]}"][aria-colindex="${col}"]`).first();
};

async function withGrid(body) {
  const dataDir = dataFolder();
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

async function eventually(read, want) {
  let got;
  for (let i = 0; i < 100; i++) {
    got = await read().catch(() => undefined);
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(got, want);
}

const menuItem = (page, label) => page.getByTestId("context-menu").getByRole("menuitem", { name: label, exact: true });

test("the menu opens inside the window and acts on the active cell", { timeout: 90000 }, async () => {
  await withGrid(async (page) => {
    await cell(page, "A1").click();
    await page.keyboard.type("r1\nr2\nr3\n");
    await cell(page, "A2").click();

    // Near the bottom-right corner the menu moves up and left to end 4 px inside the window.
    const { width, height } = page.viewportSize();
    await page.mouse.click(width - 10, height - 10, { button: "right" });
    const menu = page.getByTestId("context-menu");
    await menu.waitFor();
    const box = await menu.boundingBox();
    assert.equal(Math.round(box.x + box.width), width - 4);
    assert.equal(Math.round(box.y + box.height), height - 4);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });

    // A secondary click on another cell keeps A2 active: "Delete Row" deletes row 2.
    await cell(page, "C3").click({ button: "right" });
    await screenshot(page, "context-menu-dark");
    assert.equal(await menuItem(page, "Add Comment").count(), 1);
    assert.equal(await menuItem(page, "Edit Comment").count(), 0);
    await menuItem(page, "Delete Row").click();
    await menu.waitFor({ state: "detached" });
    await eventually(() => cell(page, "A2").textContent(), "r3");
    assert.equal(await page.getByTestId("title-file-name").textContent(), "Untitled *");

    // A press outside closes it without acting.
    await cell(page, "C3").click({ button: "right" });
    await menu.waitFor();
    await cell(page, "E5").click();
    await menu.waitFor({ state: "detached" });
  });
});

test("comments through the menu, the dialog and the comment mark, in both themes", { timeout: 90000 }, async () => {
  await withGrid(async (page) => {
    await cell(page, "B3").click();
    await cell(page, "B3").click({ button: "right" });
    await menuItem(page, "Add Comment").click();
    const dialog = page.getByRole("dialog", { name: "Cell Comment — B3" });
    await dialog.waitFor();
    await page.keyboard.type("Check the totals");
    await screenshot(page, "comment-dialog-dark");
    await page.keyboard.press("Control+Enter");
    await dialog.waitFor({ state: "detached" });
    await cell(page, "B3").getByTestId("comment-mark").waitFor();

    // With a comment the menu offers editing and deleting; the mark opens the dialog too.
    await cell(page, "B3").click({ button: "right" });
    assert.equal(await menuItem(page, "Edit Comment").count(), 1);
    assert.equal(await menuItem(page, "Add Comment").count(), 0);
    await page.keyboard.press("Escape");
    await coreCall(page, "toggleTheme");
    await cell(page, "B3").getByTestId("comment-mark").dispatchEvent("mousedown");
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel("Comment").inputValue(), "Check the totals");
    await screenshot(page, "comment-dialog-light");
    // Escape in the text box cancels; blanks saved delete the comment.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await cell(page, "B3").getByTestId("comment-mark").dispatchEvent("mousedown");
    await dialog.getByLabel("Comment").fill("   ");
    await dialog.getByRole("button", { name: "Save" }).click();
    await cell(page, "B3").getByTestId("comment-mark").waitFor({ state: "detached" });

    await cell(page, "B3").click({ button: "right" });
    await screenshot(page, "context-menu-light");
    await page.keyboard.press("Escape");
  });
});

test("prompts: a link and a name", { timeout: 90000 }, async () => {
  await withGrid(async (page) => {
    await cell(page, "A1").click();
    await page.keyboard.type("Docs\n");
    await cell(page, "A1").click();
    await cell(page, "A1").click({ button: "right" });
    await menuItem(page, "Add Hyperlink...").click();
    const link = page.getByRole("dialog", { name: "Hyperlink" });
    await link.getByRole("textbox").fill("https://example.com/docs");
    await link.getByRole("textbox").press("Enter");
    await cell(page, "A1").locator("[data-link='https://example.com/docs']").waitFor({ state: "attached" });

    await cell(page, "C2").click();
    await cell(page, "C2").click({ button: "right" });
    await menuItem(page, "Define Name...").click();
    const name = page.getByRole("dialog", { name: "Define Name" });
    assert.equal(await name.getByRole("textbox").inputValue(), "Range_C2");
    await name.getByRole("textbox").press("Enter");
    const names = await coreCall(page, "getNamedRanges");
    assert.deepEqual(Object.keys(names), ["RANGE_C2"]);
  });
});
