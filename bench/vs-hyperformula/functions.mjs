// HyperFormula's side of the function benchmarks (bench/bench_functions_finance.cpp,
// bench/bench_functions_text_date.cpp and bench/bench_functions_stats.cpp build the same sheets on our
// side): 100,000 rows of inputs and one formula per row, or for the statistics over a column one formula
// over 1,000,000 rows, timed as HyperFormula.buildFromArray and as rebuildAndRecalculate. A function
// HyperFormula does not have is reported as such. VG_HF_ONLY=NAME,NAME runs only the named sheets.
//
// Run: bench/vs-hyperformula/run.sh functions   (installs HyperFormula from npm on the first run)
const RUNS = Math.max(1, Number(process.env.VG_BENCH_RUNS) || 3);
const N = 100_000;

// Local midnight timestamps would be our dates; HyperFormula counts days, so bonds get day numbers.
const day = (y, m, d) => (Date.UTC(y, m - 1, d) - Date.UTC(1899, 11, 30)) / 86400000;
const sampleText = (r) => `Row ${r} of Some Text` + ' ab-Cd'.repeat(r % 4);
const dayOfYear = (r) => day(2024, 1, 1 + (r % 366)) + (r % 24) / 24;
// The statistics benchmarks' column: varied numbers, many of them repeated.
const sample = (r) => ((r * 7919) % 100003) / 16;
const flows = (r, c) => (c === 0 ? -1000 - (r % 97) : 100 + ((r + c) % 13));

const SHEETS = {
  PMT: (r, n) => [5 + (r % 7), 360, 100000 + r, `=PMT(A${n}/1200, B${n}, C${n})`],
  NPV: (r, n) => [...Array.from({ length: 12 }, (_, c) => flows(r, c)), `=NPV(0.08, A${n}:L${n})`],
  IRR: (r, n) => [...Array.from({ length: 12 }, (_, c) => flows(r, c)), `=IRR(A${n}:L${n})`],
  PRICE: (r, n) => [day(2008, 2, 15 + (r % 28)), day(2017, 11, 15), 0.0575, 0.065, `=PRICE(A${n}, B${n}, C${n}, D${n}, 100, 2)`],
  CONVERT: (r, n) => [1 + r, `=CONVERT(A${n}, "mi", "km")`],
  LEN: (r, n) => [sampleText(r), `=LEN(A${n})`],
  UPPER: (r, n) => [sampleText(r), `=UPPER(A${n})`],
  MID: (r, n) => [sampleText(r), `=MID(A${n}, 3, 8)`],
  SUBSTITUTE: (r, n) => [sampleText(r), `=SUBSTITUTE(A${n}, "ab", "xyz")`],
  REGEXMATCH: (r, n) => [sampleText(r), `=REGEXMATCH(A${n}, "^Row [0-9]+ .*(ab|cd)")`],
  TEXT: (r, n) => [dayOfYear(r), `=TEXT(A${n}, "yyyy-mm-dd")`],
  DATE: (r, n) => [1 + (r % 366), `=DATE(2024, 1, A${n})`],
  YEAR: (r, n) => [dayOfYear(r), `=YEAR(A${n})`],
  EDATE: (r, n) => [dayOfYear(r), `=EDATE(A${n}, 1)`],
  NETWORKDAYS: (r, n) => [dayOfYear(r), `=NETWORKDAYS(A${n}, A${n} + 365)`],
  'RANK.EQ': (r, n) => [sample(r), `=RANK.EQ(A${n}, $A$1:$A$${N})`],
  // HyperFormula reads TRUE only as the function TRUE().
  'NORM.DIST': (r, n) => [sample(r), `=NORM.DIST(A${n}, 3000, 900, TRUE())`],
  'T.DIST': (r, n) => [sample(r), `=T.DIST(A${n}/3000 - 1, 12)`],
  'BINOM.DIST': (r, n) => [sample(r), `=BINOM.DIST(MOD(A${n}, 200), 200, 0.4, TRUE())`],
};

// One formula in B1 over a column of 1,000,000 numbers.
const COLUMN_ROWS = 1_000_000;
const COLUMN = {
  AVERAGE: 'AVERAGE',
  'STDEV.S': 'STDEV.S',
  'VAR.P': 'VAR.P',
  MEDIAN: 'MEDIAN',
  'PERCENTILE.INC': 'PERCENTILE.INC',
  'QUARTILE.INC': 'QUARTILE.INC',
};
const columnFormula = (name) =>
  `=${name}(A1:A${COLUMN_ROWS}${name === 'PERCENTILE.INC' ? ', 0.9' : name === 'QUARTILE.INC' ? ', 3' : ''})`;

const { HyperFormula } = await import('hyperformula');
const config = { licenseKey: 'gpl-v3', maxRows: COLUMN_ROWS + 10, maxColumns: 32 };

// Times HyperFormula on `data` (formula in column `formulaCol` of the first row at least); a function it
// does not know is reported instead.
function time(name, data, formulaCol) {
  let hf = HyperFormula.buildFromArray(data.slice(0, 10), config);
  const probe = hf.getCellValue({ sheet: 0, row: 0, col: formulaCol });
  hf.destroy();
  if (probe && typeof probe === 'object' && probe.type === 'NAME') {
    console.log(`${name.padEnd(15)} HyperFormula has no ${name}`);
    return;
  }
  let build = Infinity, full = Infinity;
  for (let i = 0; i < RUNS; ++i) {
    const t0 = performance.now();
    hf = HyperFormula.buildFromArray(data, config);
    build = Math.min(build, performance.now() - t0);
    const t1 = performance.now();
    hf.rebuildAndRecalculate();
    full = Math.min(full, performance.now() - t1);
    hf.destroy();
  }
  console.log(`${name.padEnd(15)} build ${build.toFixed(0)} ms, full recalculation ${full.toFixed(0)} ms`);
}

const only = process.env.VG_HF_ONLY ? new Set(process.env.VG_HF_ONLY.split(',')) : null;
for (const [name, row] of Object.entries(SHEETS)) {
  if (only && !only.has(name)) continue;
  const data = Array.from({ length: N }, (_, r) => row(r, r + 1));
  time(name, data, data[0].length - 1);
}
const column = Array.from({ length: COLUMN_ROWS }, (_, r) => [sample(r)]);
for (const [name, fn] of Object.entries(COLUMN)) {
  if (only && !only.has(name)) continue;
  column[0][1] = columnFormula(fn);
  try {
    time(`${name} (column)`, column, 1);
  } catch (e) {
    // MEDIAN over a million cells overflows HyperFormula's stack (it spreads the values into a call).
    console.log(`${`${name} (column)`.padEnd(15)} HyperFormula failed: ${e.message}`);
  }
}
