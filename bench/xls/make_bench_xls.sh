#!/usr/bin/env bash
# Writes the benchmark workbook: 65,536 rows x 10 columns (numbers, texts and one formula column), saved
# by LibreOffice as .xls. Usage: make_bench_xls.sh OUT.xls  (needs soffice; nothing else runs it).
set -euo pipefail
OUT="${1:?usage: make_bench_xls.sh OUT.xls}"
SOFFICE="$(command -v soffice || echo /usr/lib/libreoffice/program/soffice)"
[ -x "$SOFFICE" ] || { echo "soffice not found: install libreoffice-calc-nogui" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
awk 'BEGIN {
  for (r = 1; r <= 65536; r++) {
    printf "%d,Item %d,%.2f,Region %d,%d,Code %d,%.3f,Note %d,%d,=A%d*2+C%d\n",
      r, r % 1000, r * 1.25, r % 7, r * 3, r % 97, r / 7, r % 13, r % 5, r, r
  }
}' > "$WORK/bench.csv"
# Comma-separated, UTF-8, formulas evaluated.
"$SOFFICE" -env:UserInstallation="file://$WORK/profile" --headless --infilter="CSV:44,34,76,1,,0,false,true,false,false,false,-1,true" \
  --convert-to xls:"MS Excel 97" "$WORK/bench.csv" --outdir "$WORK" >/dev/null 2>&1
mv "$WORK/bench.xls" "$OUT"
