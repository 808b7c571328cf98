// The =AI function as a user meets it: the "Sample" button opens the demo sheet whose three AI cells show
// their pre-computed answers with no provider, key or network; with an endpoint set in the settings, an
// =AI cell in a new workbook shows "#GETTING_DATA" and then the provider's reply. The provider here is a
// stand-in on 127.0.0.1 started by the test; nothing leaves the machine.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { cellValue, coreCall, dataFolder, gridCell, screenshot, startAndOpen } from "./program.js";

async function waitFor(check, what) {
  for (let i = 0; i < 150; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A chat-completions stand-in that answers every prompt with its own text and remembers each request.
function startStub() {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      requests.push({ url: req.url, headers: req.headers, body });
      const prompt = JSON.parse(body).messages[0].content;
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: `Stub says: ${prompt}` } }] }));
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, requests })));
}

const demoAnswers = [
  "Revenue climbed steadily every month, from 12,000 in January to 21,500 in June — about 79% growth over the half-year.",
  "B2B",
  "Hold expense growth flat: costs rose ~20% while revenue rose ~79%, so keeping spend steady would widen margins next quarter.",
];

test("the Sample button opens the demo sheet with its canned AI answers", { timeout: 120000 }, async () => {
  const dataDir = dataFolder();
  const stub = await startStub();
  const run = await startAndOpen(dataDir, { query: "?started" });
  try {
    const { page } = run;
    await page.goto(run.url);
    await page.getByTestId("main-layout").waitFor({ timeout: 15000 });
    const toolbar = page.getByRole("navigation", { name: "Toolbar" });
    await toolbar.getByRole("tab", { name: "File" }).click();
    await page.getByTestId("menu-open-sample").click();

    await gridCell(page, "B17").getByText("B2B").waitFor({ timeout: 15000 });
    for (let i = 0; i < 3; i++) assert.equal(await cellValue(page, 15 + i, 1), demoAnswers[i]);
    await gridCell(page, "B13").getByText("79%").waitFor({ timeout: 15000 });
    await page.getByText("Sample Workbook — Demo").first().waitFor({ timeout: 15000 });
    assert.equal(stub.requests.length, 0);
    const trust = await coreCall(page, "getTrustState");
    assert.equal(trust.trusted, true);
    assert.deepEqual(trust.blocked, []);
    await screenshot(page, "ai-demo-workbook");

    // The settings hold an endpoint: an AI cell of a new workbook asks it.
    const endpoint = `http://127.0.0.1:${stub.server.address().port}/v1/`;
    const saved = await coreCall(page, "saveAiConfig", {
      provider: "openai-compatible",
      apiKey: "sk-e2e-secret",
      model: "",
      endpoint,
    });
    assert.equal(saved.apiKey, "");
    assert.equal(saved.hasApiKey, true);
    const loaded = await coreCall(page, "loadAiConfig");
    assert.equal(loaded.endpoint, endpoint);
    assert.ok(!JSON.stringify(loaded).includes("sk-e2e-secret"));
    await coreCall(page, "newFile");
    await coreCall(page, "setCellValue", { row: 0, col: 0, value: '=AI("hi")' });
    await gridCell(page, "A1").getByText("Stub says: hi").waitFor({ timeout: 15000 });
    assert.equal(stub.requests.length, 1);
    assert.equal(stub.requests[0].url, "/v1/chat/completions");
    assert.equal(stub.requests[0].headers.authorization, "Bearer sk-e2e-secret");
    assert.equal(
      stub.requests[0].body,
      '{"model":"gpt-3.5-turbo","messages":[{"role":"user","content":"hi"}],"stream":false}',
    );
    await screenshot(page, "ai-cell-reply");

    // The key is not in the state file in the clear.
    await coreCall(page, "saveAiConfig", { endpoint });
    const state = readFileSync(join(dataDir, "com.brackenmor.vellumgrid", "vellumgrid-state.json"), "utf8");
    assert.ok(!state.includes("sk-e2e-secret"));
  } finally {
    await run.close();
    stub.server.close();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
