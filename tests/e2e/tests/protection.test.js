// Sheet protection as a user works it: the sheet protected with a password from the Audit tab, the status
// bar's mark and a refused edit's message, then the dialog in its unprotect mode refusing a wrong password
// and taking the right one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, gridCell as cell, screenshot, startAndOpen } from "./program.js";

test("protect with a password, a refused edit, unprotect with a wrong then the right password", { timeout: 90000 }, async () => {
  const dataDir = dataFolder();
  const run = await startAndOpen(dataDir, { query: "?started" });
  const errors = [];
  run.page.on("pageerror", (e) => errors.push(e.message));
  try {
    const { page } = run;
    await page.goto(run.url);
    await cell(page, "A1").waitFor({ timeout: 15000 });
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await cell(page, "A1").click();
    await page.keyboard.type("5\n");

    await toolbar.getByRole("tab", { name: "Audit" }).click();
    await toolbar.getByRole("button", { name: "Protect Sheet" }).click();
    const protect = page.getByRole("dialog", { name: "Protect Sheet" });
    await protect.waitFor();
    await protect.getByText('Protect sheet "Sheet 1" to prevent unwanted changes. Optionally set a password.').waitFor();
    assert.equal(await protect.getByLabel("Select locked cells").isChecked(), true);
    assert.equal(await protect.getByLabel("Sort").isChecked(), false);
    await protect.getByLabel("Password (optional)").fill("open sesame");
    await protect.getByLabel("Confirm Password").fill("open sesam");
    await protect.getByRole("button", { name: "Protect Sheet" }).click();
    await protect.getByRole("alert").waitFor();
    assert.equal(await protect.getByRole("alert").textContent(), "Passwords do not match");
    await protect.getByLabel("Confirm Password").fill("open sesame");
    await protect.getByLabel("Sort").check();
    await screenshot(page, "protect-dialog");
    await protect.getByRole("button", { name: "Protect Sheet" }).click();
    await protect.waitFor({ state: "detached" });

    const status = page.getByText("Protected", { exact: true });
    await status.waitFor();
    const record = await coreCall(page, "api:get_protection");
    assert.equal(record.enabled, true);
    assert.match(record.passwordHash, /^pbkdf2\$100000\$/);
    assert.equal(record.allowSort, true);

    // A locked cell refuses the edit, and the status bar says why.
    await cell(page, "A1").click();
    await page.keyboard.type("7");
    const message = page.getByTestId("protection-message");
    await message.waitFor();
    assert.equal(await message.textContent(), "This cell is on a protected sheet. To make changes, unprotect the sheet.");
    assert.equal((await coreCall(page, "api:get_cell", { row: 0, col: 0 })).value, 5);
    await screenshot(page, "protected-refusal");

    await toolbar.getByRole("button", { name: "Protect Sheet" }).click();
    const unprotect = page.getByRole("dialog", { name: "Unprotect Sheet" });
    await unprotect.waitFor();
    await unprotect.getByText('Sheet "Sheet 1" is currently protected. Enter password to unprotect.').waitFor();
    await unprotect.getByLabel("Password", { exact: true }).fill("abracadabra");
    await unprotect.getByRole("button", { name: "Unprotect" }).click();
    await unprotect.getByRole("alert").waitFor();
    assert.equal(await unprotect.getByRole("alert").textContent(), "Incorrect password");
    await screenshot(page, "unprotect-wrong-password");
    await unprotect.getByLabel("Password", { exact: true }).fill("open sesame");
    await unprotect.getByRole("button", { name: "Unprotect" }).click();
    await unprotect.waitFor({ state: "detached" });
    await status.waitFor({ state: "detached" });
    await cell(page, "A1").click();
    await page.keyboard.type("7\n");
    for (let i = 0; i < 50 && (await coreCall(page, "api:get_cell", { row: 0, col: 0 })).value !== 7; i++) await page.waitForTimeout(50);
    assert.equal((await coreCall(page, "api:get_cell", { row: 0, col: 0 })).value, 7);
    assert.deepEqual(errors, []);
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
