// The names dialog as a user works it: from the Data tab, add Sales for B2:B4 and see =SUM(Sales) take its
// value, a function name DOUBLE used by =DOUBLE(4), edit Sales's range, delete it through the confirmation
// (the formula then shows #NAME?), and the checks' message under the form. Screenshots of the dialog.
import assert from 'node:assert/strict';
import {rmSync} from 'node:fs';
import {test} from 'node:test';

import {coreCall, dataFolder, screenshot, startAndOpen} from './program.js';

const shownAt = async (page, row, col) => (await coreCall(page, 'api:get_cell', {row, col})).computedValue;

async function waitFor(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

test('add, use, edit and delete workbook names', {timeout: 120000}, async () => {
  const dataDir = dataFolder({'vellumgrid-onboarded': '1'});
  const run = await startAndOpen(dataDir);
  try {
    const {page} = run;
    await page.goto(run.url);
    await page.getByTestId('main-layout').waitFor({timeout: 15000});
    await coreCall(page, 'api:set_cells', {
      cells: [
        {row: 1, col: 1, value: '5'},
        {row: 2, col: 1, value: '7'},
        {row: 3, col: 1, value: '9'},
        {row: 0, col: 3, value: '=SUM(Sales)'},
        {row: 1, col: 3, value: '=DOUBLE(4)'},
      ],
    });
    assert.equal(await shownAt(page, 0, 3), '#NAME?');

    const toolbar = page.getByRole('navigation', {name: 'Toolbar'});
    await toolbar.getByRole('tab', {name: 'Data'}).click();
    await toolbar.getByRole('button', {name: 'Named Ranges'}).click();
    const dialog = page.getByRole('dialog', {name: 'Named Ranges'});
    await dialog.waitFor();
    assert.equal(await dialog.getByTestId('named-ranges-empty').textContent(), 'No named ranges defined');

    // A bad name first: the check's message shows under the form.
    await dialog.getByRole('button', {name: '+ New'}).click();
    const form = dialog.getByTestId('named-range-form');
    assert.equal(await form.getByRole('heading').textContent(), 'New Named Range');
    await form.getByPlaceholder('e.g. Sales').fill('A1');
    await form.getByPlaceholder('e.g. A1:D10').fill('B2:B4');
    await form.getByRole('button', {name: 'Add'}).click();
    await form
        .getByText('Invalid name (letters, digits, underscore; cannot be a cell reference or reserved word)')
        .waitFor();
    await form.getByPlaceholder('e.g. Sales').fill('Sales');
    await form.getByPlaceholder('Optional description').fill('Quarter');
    await form.getByRole('button', {name: 'Add'}).click();
    await form.waitFor({state: 'detached'});
    await waitFor(async () => (await shownAt(page, 0, 3)) === 21, '=SUM(Sales) to be 21');

    await dialog.getByRole('button', {name: '+ New'}).click();
    await form.getByRole('button', {name: 'Function'}).click();
    await form.getByPlaceholder('e.g. Sales').fill('DOUBLE');
    await form.getByPlaceholder('=LAMBDA(x, x*2)').fill('=LAMBDA(x, x*2)');
    await form.getByRole('button', {name: 'Add'}).click();
    await form.waitFor({state: 'detached'});
    await waitFor(async () => (await shownAt(page, 1, 3)) === 8, '=DOUBLE(4) to be 8');
    const rows = dialog.getByTestId('named-range-row');
    await waitFor(async () => (await rows.count()) === 2, 'two rows');
    assert.deepEqual(
        await rows.nth(0).locator('td').allTextContents(),
        ['Sales', 'Range', 'B2:B4', 'Sheet 1', 'Quarter', 'EditDel']);
    assert.deepEqual(
        (await rows.nth(1).locator('td').allTextContents()).slice(0, 3),
        ['DOUBLE', 'Function', '=LAMBDA(x, x*2)']);
    await screenshot(page, 'named-ranges-dialog');

    // The search hides what it does not match.
    await dialog.getByPlaceholder('Search named ranges...').fill('quarter');
    await waitFor(async () => (await rows.count()) === 1, 'one match');
    await dialog.getByPlaceholder('Search named ranges...').fill('nothing like it');
    await dialog.getByText('No matches').waitFor();
    await dialog.getByPlaceholder('Search named ranges...').fill('');
    await waitFor(async () => (await rows.count()) === 2, 'both again');

    // Edit Sales to two cells.
    await rows.nth(0).getByRole('button', {name: 'Edit'}).click();
    assert.equal(await form.getByRole('heading').textContent(), 'Edit: Sales');
    await form.getByPlaceholder('e.g. A1:D10').fill('B2:B3');
    await form.getByRole('button', {name: 'Save'}).click();
    await waitFor(async () => (await shownAt(page, 0, 3)) === 12, '=SUM(Sales) to be 12');
    await screenshot(page, 'named-ranges-edited');

    // Delete through the confirmation.
    await rows.nth(0).getByTitle('Delete').click();
    const confirm = page.getByRole('dialog', {name: 'Delete Named Range'});
    await confirm.getByText('Permanently delete named range "Sales"? This cannot be undone.').waitFor();
    await confirm.getByRole('button', {name: 'Delete'}).click();
    await waitFor(async () => (await shownAt(page, 0, 3)) === '#NAME?', '=SUM(Sales) to be #NAME?');
    await waitFor(async () => (await rows.count()) === 1, 'one row left');
    assert.equal((await coreCall(page, 'getAppState')).isDirty, true);

    await dialog.getByRole('button', {name: 'Close'}).click();
    await dialog.waitFor({state: 'detached'});
  } finally {
    await run.close();
    rmSync(dataDir, {recursive: true, force: true});
  }
});
