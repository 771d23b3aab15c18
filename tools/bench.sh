#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmarks under Wine in the tests'
# private runtime, on the architecture the tests use; prints one table and writes its
# rows to build/bench-results.tsv.
#   tools/bench.sh [filter]      only benchmarks whose name contains the filter
#   SONARWICK_BENCH_RUNS=N       rounds per row (default 9)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$top/tools/arch.sh")
"$top/tools/setup.sh" "$arch" bench >&2
"$top/tools/build.sh" "$arch" --target sonarwick-bench wine-keepalive >&2
out="$top/build/bench-results.tsv"
raw="$top/build/bench-results.tsv.part"
rc=0
SONARWICK_QUIET_RUNTIME=1 "$top/tools/runtime.sh" "$arch" "$top/build/$arch" -- \
  "$top/tools/wine-exec.sh" "$top/build/$arch/bench/sonarwick-bench.exe" \
  --runs "${SONARWICK_BENCH_RUNS:-9}" "${1:-}" >"$raw" || rc=$?
tr -d '\r' <"$raw" >"$out"
rm -f "$raw"
echo "Benchmarks on $arch ($(date -u '+%Y-%m-%d %H:%M UTC')); ratio = ours / peer, median of" \
  "${SONARWICK_BENCH_RUNS:-9} rounds, with the least and greatest; below 1: ours is faster."
awk -F '\t' '
  function t(ns) {
    if (ns >= 1e9) return sprintf("%.2f s", ns / 1e9)
    if (ns >= 1e6) return sprintf("%.2f ms", ns / 1e6)
    if (ns >= 1e3) return sprintf("%.2f us", ns / 1e3)
    return sprintf("%.1f ns", ns)
  }
  NR == 1 { printf "%-16s %-34s %11s %11s %7s %7s %7s\n", "benchmark", "size", "ours", "peer", "ratio", "min", "max"; next }
  { printf "%-16s %-34s %11s %11s %7.3f %7.3f %7.3f\n", $1, $2, t($3), t($4), $5, $6, $7 }
' "$out"
echo "(rows in $out)"
exit $rc
