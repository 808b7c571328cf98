#!/usr/bin/env bash
# LibreOffice as the reader of our OpenDocument and SpreadsheetML files (not part of CI: it needs soffice
# and takes a minute). Our writer exports the styled fixture; LibreOffice converts each export to CSV and
# to XLSX; the CSVs are compared with LibreOffice's CSV of the fixture itself, and our reading of
# LibreOffice's XLSX with our reading of our own file, one line per difference.
# With ROWS=n (1000000 for the benchmark's figure) it also makes an n-row .ods with LibreOffice and the
# same rows with our writer, and on each file times the peers of bench_files_ods_xml, LibreOffice (to CSV)
# and, when XLSX_MODULE names an install of xlsx@0.18.5 (npm), SheetJS, then runs our read of it. Times
# are CPU (user + sys), which a loaded machine inflates less than wall time. LibreOffice's file is kept
# for VG_ODS_FILE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

source="$root/tests/fixtures/spreadsheets/styled.ods"
"$tool" export "$source" "$work/ours.ods" "$work/ours.xml"
office --convert-to csv --outdir "$work/source" "$source"
status=0
for ext in ods xml; do
  office --convert-to csv --outdir "$work/$ext" "$work/ours.$ext"
  office --convert-to xlsx --outdir "$work/$ext" "$work/ours.$ext"
  echo "== ours.$ext: LibreOffice's CSV against its CSV of the source"
  diff "$work/source/styled.csv" "$work/$ext/ours.csv" || status=1
  echo "== ours.$ext: our reading of LibreOffice's XLSX against our reading of ours.$ext"
  "$tool" compare "$work/ours.$ext" "$work/$ext/ours.xlsx"
done

if [ -n "${ROWS:-}" ]; then
  python3 - "$work/rows.fods" "$ROWS" <<'PY'
import sys
path, rows = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write('<?xml version="1.0"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet><table:table table:name="Data">')
    for r in range(rows):
        f.write(f'<table:table-row><table:table-cell office:value-type="string"><text:p>Item {r % 100000}</text:p></table:table-cell>'
                f'<table:table-cell office:value-type="float" office:value="{r}"/>'
                f'<table:table-cell office:value-type="float" office:value="{r * 1.25 + 0.01}"/></table:table-row>')
    f.write('</table:table></office:spreadsheet></office:body></office:document>')
PY
  echo "== LibreOffice writing $ROWS rows as .ods"
  time office --convert-to ods --outdir "$work" "$work/rows.fods"
  cp "$work/rows.ods" "$build/bench/libreoffice-rows.ods"
  "$tool" rows "$ROWS" "$work/ours-rows.ods"
  TIMEFORMAT='cpu %3U user + %3S sys (%3R wall)'
  for file in "$build/bench/libreoffice-rows.ods" "$work/ours-rows.ods"; do
    echo "== $(basename "$file"): LibreOffice reading it (to CSV)"
    time office --convert-to csv --outdir "$work/csv" "$file"
    if [ -n "${XLSX_MODULE:-}" ]; then
      echo "== $(basename "$file"): xlsx@0.18.5 reading it"
      time node --max-old-space-size=16000 -e "require('$XLSX_MODULE').read(require('fs').readFileSync('$file'))"
    fi
    echo "== $(basename "$file"): ours (the CPU column)"
    VG_ODS_FILE="$file" "$build/bench/bench_files_ods_xml" --benchmark_filter=BM_OdsRead
  done
fi
exit $status
