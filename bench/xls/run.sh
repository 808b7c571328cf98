#!/usr/bin/env bash
# The .xls benchmark with its peers: makes the LibreOffice-written workbook (65,536 x 10) once, runs our
# bench_files_xls on it, then times LibreOffice's own headless conversion of the same file to CSV and
# SheetJS (xlsx@0.18.5, installed from npm into a temporary folder) reading it in Node. Needs soffice,
# node and npm; run by hand after ./dev build.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${VG_BUILD_DIR:-$ROOT/build}"
FILE="${VG_BENCH_XLS:-${TMPDIR:-/tmp}/vg_bench_files_xls.xls}"
[ -f "$FILE" ] || "$HERE/make_bench_xls.sh" "$FILE"
export VG_BENCH_XLS="$FILE"

echo "== ours"
"$BUILD/bench/bench_files_xls"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SOFFICE="$(command -v soffice || echo /usr/lib/libreoffice/program/soffice)"
echo "== LibreOffice headless, .xls to CSV (first run warms its profile)"
"$SOFFICE" -env:UserInstallation="file://$WORK/profile" --headless --convert-to csv "$FILE" --outdir "$WORK" >/dev/null 2>&1
for i in 1 2 3; do
  start=$(date +%s.%N)
  "$SOFFICE" -env:UserInstallation="file://$WORK/profile" --headless --convert-to csv "$FILE" --outdir "$WORK" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "run $i: $(echo "$end - $start" | bc) s"
done

echo "== SheetJS xlsx@0.18.5 in Node"
(cd "$WORK" && npm init -y >/dev/null && npm install --no-audit --no-fund --loglevel=error xlsx@0.18.5 >/dev/null)
cat > "$WORK/peer.cjs" <<'JS'
const XLSX = require("xlsx");
const fs = require("fs");
const bytes = fs.readFileSync(process.argv[2]);
for (let i = 1; i <= 3; i++) {
  const t = process.hrtime.bigint();
  const wb = XLSX.read(bytes, { type: "buffer", cellStyles: true, cellFormula: true });
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(`run ${i}: ${(ms / 1000).toFixed(3)} s (${Object.keys(wb.Sheets).length} sheet)`);
}
JS
node "$WORK/peer.cjs" "$FILE"
