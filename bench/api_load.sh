#!/usr/bin/env bash
# Load test of the automation API, against 127.0.0.1 only, bounded in time and count:
#  1. GET /api/cells?range=A1 over 16 keep-alive connections for 10 s with wrk (goal: at least 10,000
#     requests per second, no errors); skipped without wrk (Debian: apt-get install wrk);
#  2. 10,000 POST /api set_cell calls from 8 clients (goal: exactly the cells written, nothing pending);
#  3. the mixed load on a sheet of 806,000 numbers: reads of A1 and set_cell writes together (goal: at
#     least 5,000 writes per second);
#  4. large replies: the heap's peak while one is answered (goal: at most 3x its size) and the resident
#     size after 32 reads of 200,000 cells (goal: back within 100 MB).
# Needs a build (./dev build). The harness's figures depend on the machine's load; report it with them.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HARNESS="${VG_BUILD_DIR:-$ROOT/build}/bench/api_load_harness"
DURATION="${API_LOAD_SECONDS:-10}"

[ -x "$HARNESS" ] || { echo "api_load: $HARNESS missing; run ./dev build" >&2; exit 2; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

run_wrk() {
  coproc SERVER { "$HARNESS" serve; }
  read -r PORT TOKEN <&"${SERVER[0]}"
  HARNESS_PID="$SERVER_PID"
  trap 'kill "$HARNESS_PID" 2>/dev/null || true' EXIT

  echo "== GET /api/cells?range=A1, 16 connections, ${DURATION} s"
  OUT="$(wrk -t4 -c16 -d"${DURATION}s" --latency -H "x-api-token: $TOKEN" "http://127.0.0.1:$PORT/api/cells?range=A1")"
  echo "$OUT"
  RPS="$(echo "$OUT" | awk '/Requests\/sec/ {print int($2)}')"
  if echo "$OUT" | grep -qE "Non-2xx|Socket errors"; then echo "api_load: errors during the run" >&2; exit 1; fi
  [ "$RPS" -ge 10000 ] || { echo "api_load: $RPS requests/s is under 10,000" >&2; exit 1; }

  exec {SERVER[1]}>&-
  read -r _ PENDING <&"${SERVER[0]}" || PENDING="?"
  echo "pending after the run: $PENDING"
}

if command -v wrk >/dev/null; then
  run_wrk
else
  echo "== GET /api/cells?range=A1 with wrk: skipped, wrk is not installed (apt-get install wrk)"
fi

echo "== POST /api set_cell, 8 clients x 1,250 calls"
"$HARNESS" set-cells
echo "== mixed load, 8 readers and 8 writers, ${DURATION} s"
"$HARNESS" mixed "$DURATION"
echo "== large replies"
"$HARNESS" memory
