// Same text as bench_files_csv's: a header line and 1,000,000 rows "Item N,amount".
const Papa = require("papaparse");

let seed = 7;
const random = () => (seed = (seed * 48271) % 2147483647);
const lines = ["Item,Amount"];
for (let r = 0; r < 1000000; r++) lines.push(`Item ${random() % 100000},${random() % 1000000}.${random() % 100}`);
const text = lines.join("\n") + "\n";

function time(label, body) {
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const start = process.hrtime.bigint();
    body();
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  runs.sort((a, b) => a - b);
  console.log(`${label}: median ${runs[2].toFixed(0)} ms (min ${runs[0].toFixed(0)} ms)`);
}

let parsed;
time("papaparse parse, typed", () => {
  parsed = Papa.parse(text, { dynamicTyping: true, skipEmptyLines: false });
});
time("papaparse unparse", () => Papa.unparse(parsed.data));
