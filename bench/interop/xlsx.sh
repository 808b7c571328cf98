#!/usr/bin/env bash
# LibreOffice as the reader of our XLSX files (not part of CI: it needs soffice and takes a minute). Our
# writer exports known workbooks (the styled and the formulas fixtures, read in by us first);
# LibreOffice converts each source and each export to CSV, every sheet, and the two are compared cell
# by cell, one line per cell that differs. Formulas are compared by LibreOffice's own results of them.
# With ROWS=n (1000000 for the benchmark's figure) it also writes the benchmark's n-row workbook with
# our writer, times LibreOffice reading it (to CSV) and SheetJS (xlsx@0.18.5, installed from npm into a
# temporary folder) reading and writing it, with their peak memory, and runs bench_files_xlsx.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Every sheet to its own CSV (name-Sheet.csv), comma-separated, UTF-8, texts quoted as needed.
csv() { office --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' --outdir "$@"; }

status=0
for name in styled formulas; do
  source="$root/tests/fixtures/spreadsheets/$name.xlsx"
  mkdir -p "$work/$name/source" "$work/$name/ours"
  "$tool" export "$source" "$work/$name/ours/$name.xlsx"
  csv "$work/$name/source" "$source"
  csv "$work/$name/ours" "$work/$name/ours/$name.xlsx"
  echo "== $name.xlsx: LibreOffice's reading of our export against its reading of the source"
  python3 - "$work/$name/source" "$work/$name/ours" <<'PY' || status=1
import csv, glob, os, sys
source, ours = sys.argv[1], sys.argv[2]
def sheets(folder):
    return {os.path.basename(p): list(csv.reader(open(p, newline="", encoding="utf-8")))
            for p in glob.glob(os.path.join(folder, "*.csv"))}
def column(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(65 + r) + name
    return name
a, b = sheets(source), sheets(ours)
lines = [f"sheet {n}: only in {'the source' if n in a else 'ours'}" for n in sorted(set(a) ^ set(b))]
cells = 0
for n in sorted(set(a) & set(b)):
    rows = max(len(a[n]), len(b[n]))
    for r in range(rows):
        ra = a[n][r] if r < len(a[n]) else []
        rb = b[n][r] if r < len(b[n]) else []
        for c in range(max(len(ra), len(rb))):
            va = ra[c] if c < len(ra) else ""
            vb = rb[c] if c < len(rb) else ""
            cells += 1
            if va != vb:
                lines.append(f"{n} {column(c)}{r + 1}: source {va!r}, ours {vb!r}")
for line in lines:
    print(line)
print(f"{len(a)} sheets, {cells} cells compared, {len(lines)} differences")
sys.exit(1 if lines else 0)
PY
done

if [ -n "${ROWS:-}" ]; then
  "$tool" rows "$ROWS" "$work/rows.xlsx"
  echo "== LibreOffice reading our $ROWS-row XLSX (to CSV)"
  /usr/bin/time -f "%e s wall, %U s user, %M KB peak" soffice -env:UserInstallation="file://$profile" --headless \
    --convert-to csv --outdir "$work/rows-csv" "$work/rows.xlsx" >/dev/null
  echo "== LibreOffice writing it as XLSX (from its CSV; the CSV's reading included)"
  /usr/bin/time -f "%e s wall, %U s user, %M KB peak" soffice -env:UserInstallation="file://$profile" --headless \
    --convert-to xlsx --outdir "$work/rows-xlsx" "$work/rows-csv/rows.csv" >/dev/null
  (cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --loglevel=error xlsx@0.18.5 >/dev/null)
  cat > "$work/peer.cjs" <<'JS'
const XLSX = require("xlsx");
const fs = require("fs");
const bytes = fs.readFileSync(process.argv[2]);
let t = process.hrtime.bigint();
const wb = XLSX.read(bytes, { type: "buffer", cellStyles: true });
const read = Number(process.hrtime.bigint() - t) / 1e6;
t = process.hrtime.bigint();
const out = XLSX.write(wb, { type: "buffer", bookType: "xlsx", compression: true });
const write = Number(process.hrtime.bigint() - t) / 1e6;
console.log(`read ${(read / 1000).toFixed(2)} s, write ${(write / 1000).toFixed(2)} s (${(out.length / 1e6).toFixed(1)} MB)`);
JS
  echo "== SheetJS xlsx@0.18.5 reading and writing it"
  /usr/bin/time -f "%e s wall, %U s user, %M KB peak" node --max-old-space-size=8192 "$work/peer.cjs" "$work/rows.xlsx"
  echo "== ours"
  "$build/bench/bench_files_xlsx"
fi
exit $status
