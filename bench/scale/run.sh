#!/usr/bin/env bash
# The engine at scale: each workbook opened from a ".vgw" file in a fresh process, then edited, and W1
# built through set_cells; medians of VG_BENCH_RUNS runs (default 3). Prints one table.
#   w1  1,000,000 rows of =A{n}*2+B{n}      w2  100,000 rows of =SUM(A{n}:J{n})
#   w3  a 100,000-cell chain                w4  =SUM(A1:A1000000)
# Needs a build made by ./dev build (the script brings vg_scale up to date itself). The workbook files are
# written once into VG_SCALE_DIR (default: a temporary folder removed at the end).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="${VG_BUILD_DIR:-$ROOT/build}"
RUNS="${VG_BENCH_RUNS:-3}"
[ -f "$BUILD/build.ninja" ] || { echo "scale: no build in $BUILD; run ./dev build first" >&2; exit 1; }
out="$(cmake --build "$BUILD" --target vg_scale 2>&1)" || { echo "$out" >&2; exit 1; }
BIN="$BUILD/bench/vg_scale"
DIR="${VG_SCALE_DIR:-}"
if [ -z "$DIR" ]; then DIR="$(mktemp -d)"; trap 'rm -rf "$DIR"' EXIT; fi

# median FIELD LINES...: the median of one numeric member over JSON lines.
median() {
  local field="$1"; shift
  printf '%s\n' "$@" | sed -n "s/.*\"$field\":\([0-9.]*\).*/\1/p" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

printf '%-4s %10s %12s %9s %14s %11s %9s %12s\n' wb open_ms open_cpu_ms peak_mb first_edit_ms typing_us full_ms \
  full_cpu_ms
for w in w1 w2 w3 w4; do
  [ -f "$DIR/$w.vgw" ] || "$BIN" make "$w" "$DIR/$w.vgw"
  lines=()
  for _ in $(seq "$RUNS"); do lines+=("$("$BIN" open "$w" "$DIR/$w.vgw")"); done
  printf '%-4s %10s %12s %9s %14s %11s %9s %12s\n' "$w" "$(median open_ms "${lines[@]}")" \
    "$(median open_cpu_ms "${lines[@]}")" "$(median peak_mb "${lines[@]}")" "$(median first_edit_ms "${lines[@]}")" \
    "$(median typing_us "${lines[@]}")" "$(median full_ms "${lines[@]}")" "$(median full_cpu_ms "${lines[@]}")"
done
if [ "${VG_SCALE_API:-1}" != 0 ]; then
  lines=()
  for _ in $(seq "$RUNS"); do lines+=("$("$BIN" api w1)"); done
  echo "w1 through set_cells in 100,000-cell requests: $(median api_ms "${lines[@]}") ms in all" \
    "($(median api_cpu_ms "${lines[@]}") ms CPU), slowest request $(median slowest_request_ms "${lines[@]}") ms," \
    "peak $(median peak_mb "${lines[@]}") MB"
fi
