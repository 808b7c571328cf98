// The Solver panel as a user works it: a quadratic minimised and its answer written into the sheet (and
// undone), a request fault shown in the panel, and a slow solve cancelled while the page stays live.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { coreCall, dataFolder, screenshot, startAndOpen } from "./program.js";

const valueAt = async (page, row, col) => (await coreCall(page, "api:get_cell", { row, col })).value;

test("the solver minimises a quadratic, shows its answer and writes it; a slow solve is cancelled", { timeout: 120000 }, async () => {
  const dataDir = dataFolder({ "vellumgrid-onboarded": "1" });
  const run = await startAndOpen(dataDir);
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    await coreCall(page, "setCellValue", { row: 0, col: 0, value: "10" }); // A1
    await coreCall(page, "setCellValue", { row: 0, col: 1, value: "=(A1-3)^2+1" }); // B1

    await coreCall(page, "toggleSolver");
    const panel = page.getByRole("dialog", { name: "Solver" });
    await panel.waitFor();
    await panel.getByText("No constraints. Solver will find unconstrained optimum.").waitFor();
    const solve = panel.getByRole("button", { name: "Solve", exact: true });
    assert.equal(await solve.isDisabled(), true); // nothing to solve yet

    // A request fault comes back from the core's check as the panel's red box.
    await panel.getByPlaceholder("e.g., C10").fill("b1");
    assert.equal(await panel.getByPlaceholder("e.g., C10").inputValue(), "B1");
    await panel.getByLabel("Variable cell 1").fill("b1");
    await solve.click();
    await panel.getByRole("alert").waitFor();
    assert.match(await panel.getByRole("alert").textContent(), /objective.cell B1 is also a variable cell/);

    await panel.getByRole("button", { name: "Minimize" }).click();
    await panel.getByLabel("Variable cell 1").fill("a1");
    await solve.click();
    const result = panel.getByTestId("solver-result");
    await result.waitFor({ timeout: 20000 });
    const text = await result.textContent();
    assert.match(text, /Solution Found/);
    assert.match(text, /Objective value: 1\.000000/);
    assert.match(text, /A1 = 3\.000000/);
    assert.ok(Math.abs((await valueAt(page, 0, 0)) - 3) < 1e-4);
    // The grid shows the written answer.
    const a1 = page.locator('[role=gridcell][aria-rowindex="1"][aria-colindex="1"]').first();
    for (let i = 0; i < 40 && (await a1.textContent()) !== "3"; i++) await page.waitForTimeout(50);
    assert.equal(await a1.textContent(), "3");
    assert.equal((await coreCall(page, "getAppState")).isDirty, true);
    await screenshot(page, "solver-solution-found");

    await panel.getByRole("button", { name: "Close Solver" }).click();
    await panel.waitFor({ state: "detached" });
    await coreCall(page, "undo");
    assert.equal(await valueAt(page, 0, 0), 10); // one undo step puts the start back

    // A slow model: every trial recalculates a long column that depends on the variables.
    const column = [];
    for (let r = 0; r < 40000; r++) column.push({ row: r, col: 4, value: "=$A$1+$A$2+$A$3+$A$4+ROW()" });
    await coreCall(page, "api:set_cells", { cells: column });
    await coreCall(page, "setCellValue", { row: 0, col: 1, value: "=(A1-3)^2+(A2-1)^2+(A3+2)^2+(A4-7)^2+E1*0" });
    await coreCall(page, "setDirty", { dirty: false });
    await coreCall(page, "toggleSolver");
    await panel.waitFor();
    await panel.getByPlaceholder("e.g., C10").fill("B1");
    await panel.getByRole("button", { name: "Minimize" }).click();
    for (let i = 1; i <= 4; i++) {
      if (i > 1) await panel.getByRole("button", { name: "Add" }).first().click();
      await panel.getByLabel(`Variable cell ${i}`).fill(`A${i}`);
      await panel.getByLabel(`Min ${i}`).fill("-100");
    }
    await panel.getByRole("button", { name: "Add" }).last().click(); // one constraint: A1 <= 50
    await panel.getByLabel("Constraint cell 1").fill("A1");
    await panel.getByLabel("Value 1").fill("50");
    await solve.click();
    await panel.getByRole("button", { name: "Solving..." }).waitFor();
    await page.waitForTimeout(600);
    // The page answers while the search runs in its slices.
    const started = Date.now();
    assert.equal(await valueAt(page, 0, 0), 10);
    assert.ok(Date.now() - started < 2000);
    await panel.getByRole("button", { name: "Cancel" }).click();
    await result.waitFor({ timeout: 20000 });
    const cancelled = await result.textContent();
    assert.match(cancelled, /You cancelled this solve, so the search did not finish\./);
    assert.match(cancelled, /Your sheet was left unchanged\./);
    assert.equal(await valueAt(page, 0, 0), 10);
    assert.equal(await valueAt(page, 1, 0), null);
    await screenshot(page, "solver-cancelled");
  } finally {
    await run.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
