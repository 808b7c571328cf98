#!/usr/bin/env bash
# Writes the LibreOffice CSV fixtures from sales.fods: comma-separated with quotes only where needed, and
# semicolon-separated with every text quoted (both UTF-8). Needs LibreOffice (soffice) on the PATH.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' --outdir "$out/comma" sales.fods
soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,true,true,false,false' --outdir "$out/semi" sales.fods
cp "$out/comma/sales.csv" libreoffice-comma.csv
cp "$out/semi/sales.csv" libreoffice-semicolon.csv
