#!/usr/bin/env bash
# Runs the rendering and presentation benchmarks once, side by side, and prints the median of
# each with the ratios that matter: a frame against the bare per-pixel work, the OpenGL peer
# (llvmpipe, when libosmesa6-dev is installed) against a frame, the colour table against the
# plain nearest-colour scan, and a present against the plain fill of the pixels it writes.
# All ratios come from the same run; the machine's core count and load are printed with them.
#
# usage: scripts/bench.sh [REPETITIONS]     (default 5; the build is build/native)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

repetitions=${1:-5}
jobs=${TORUS_JOBS:-$(nproc)}
need_packages "${BASE_PACKAGES[@]}" || { echo "Could not install the build packages"; exit 1; }
cmake -S . -B build/native >/dev/null && cmake --build build/native -j"$jobs" --target torus_bench >/dev/null ||
  { echo "the benchmarks did not build"; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "nproc $(nproc); $(uptime)"
build/native/tests/torus_bench \
  --benchmark_filter='BM_PixelBound|BM_Frame|ShadeTable|BM_PresentWholeFrame|BM_WriteBound|BM_LlvmpipeFrame' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null || exit 1
echo "after the run: $(uptime)"
python3 - "$out" <<'EOF'
import json, os, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
median = {}
for b in runs:
    if b.get("aggregate_name") == "median" and not b.get("error_occurred"):
        name = b["run_name"].replace("/manual_time", "")
        median[name] = b["real_time"] * unit[b["time_unit"]]   # microseconds, wall clock
for name, us in median.items():
    print(f"{name:44s} {us:10.1f} us")

all_threads = os.cpu_count()
def ratio(label, a, b, target):
    if a in median and b in median:
        print(f"{label:58s} {median[a] / median[b]:6.2f}   (target {target})")
    else:
        print(f"{label:58s}   --   ({a if a not in median else b} skipped)")

print()
ratio("BM_Frame/13 / BM_PixelBound", "BM_Frame/13", "BM_PixelBound", "<= 1.3")
ratio("BM_Frame/63 / BM_PixelBound", "BM_Frame/63", "BM_PixelBound", "<= 2")
ratio("BM_Frame/13/zoom2 / BM_PixelBound", "BM_Frame/13/zoom2", "BM_PixelBound", "-")
ratio("llvmpipe, one thread, 13 x 13 / BM_Frame/13", "BM_LlvmpipeFrame/13/threads:1", "BM_Frame/13", ">= 10")
ratio("llvmpipe, one thread, 63 x 63 / BM_Frame/63", "BM_LlvmpipeFrame/63/threads:1", "BM_Frame/63", ">= 10")
ratio(f"llvmpipe, {all_threads} threads, 13 x 13 / BM_Frame/13", f"BM_LlvmpipeFrame/13/threads:{all_threads}",
      "BM_Frame/13", ">= 3")
ratio(f"llvmpipe, {all_threads} threads, 63 x 63 / BM_Frame/63", f"BM_LlvmpipeFrame/63/threads:{all_threads}",
      "BM_Frame/63", "-")
ratio("BM_ShadeTableLiteral / BM_MakeShadeTable", "BM_ShadeTableLiteral", "BM_MakeShadeTable", ">= 10")
ratio("BM_PresentWholeFrame/32 / BM_WriteBound/32", "BM_PresentWholeFrame/32", "BM_WriteBound/32", "<= 1.3")
ratio("BM_PresentWholeFrame/16 / BM_WriteBound/32", "BM_PresentWholeFrame/16", "BM_WriteBound/32", "-")
EOF
