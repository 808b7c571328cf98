#!/usr/bin/env bash
# The peer of bench_files_csv: papaparse 5.7.1 (installed from npm into a temporary folder at run time,
# never into the project) parsing the same 1,000,000-row, 2-column CSV text with typed values, and
# writing it back out with unparse. Prints milliseconds per run.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm install --silent --no-audit --no-fund --no-save papaparse@5.7.1 >/dev/null)
NODE_PATH="$work/node_modules" node "$HERE/peer.cjs"
