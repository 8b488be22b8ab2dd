#!/usr/bin/env bash
# Runs the rendering and presentation benchmarks once, side by side, and prints the median of
# each with the ratios that matter: a frame on 1, 2 and 4 threads against the bare per-pixel
# work, the OpenGL peer (llvmpipe) on as many threads against ours, the colour table against
# the plain nearest-colour scan, and a present against the plain fill of the pixels it writes.
# All ratios come from the same run; the cores the run may use and the machine's load are
# printed with them.
#
# The build is build/bench, optimised as a release is (Release: -O3, no debug information).
# The run uses the cores it is given: `taskset -c 0-3 scripts/bench.sh` measures on four.
# The per-pixel bound is built in four code layouts (its loop moved in steps of 16 bytes);
# the least of them is the bound, and its layout is printed.
#
# usage: scripts/bench.sh [REPETITIONS]     (default 5)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

repetitions=${1:-5}
jobs=${TORUS_JOBS:-$(nproc)}
need_packages "${BASE_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" || { echo "Could not install the build packages"; exit 1; }
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build/bench -j"$jobs" --target torus_bench >/dev/null || { echo "the benchmarks did not build"; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "cores given: $(nproc) ($(taskset -pc $$ 2>/dev/null | sed 's/.*: //')) of $(nproc --all); $(uptime)"
[ "$(nproc)" -lt 4 ] && echo "note: fewer than 4 cores given: the 4-thread rows share cores"
build/bench/tests/torus_bench \
  --benchmark_filter='BM_PixelBound|BM_Frame|ShadeTable|BM_PresentWholeFrame|BM_WriteBound|BM_LlvmpipeFrame' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null || exit 1
echo "after the run: $(uptime)"
python3 - "$out" <<'PY'
import json, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
median = {}
for b in runs:
    if b.get("aggregate_name") == "median" and not b.get("error_occurred"):
        name = b["run_name"].replace("/manual_time", "")
        median[name] = b["real_time"] * unit[b["time_unit"]]   # microseconds, wall clock
for name, us in median.items():
    print(f"{name:44s} {us:10.1f} us")

layouts = {n: t for n, t in median.items() if n.startswith("BM_PixelBound/layout:")}
if layouts:
    best = min(layouts, key=layouts.get)
    median["BM_PixelBound"] = layouts[best]
    print(f"\nBM_PixelBound: {layouts[best]:.1f} us, the least of its {len(layouts)} layouts ({best.split('/')[-1]};"
          f" the most: {max(layouts.values()):.1f} us)")

def ratio(label, a, b, target):
    if a in median and b in median:
        print(f"{label:58s} {median[a] / median[b]:6.2f}   (target {target})")
    else:
        print(f"{label:58s}   --   ({a if a not in median else b} skipped)")

print()
for t, t13, t63 in ((1, "<= 1.6", "<= 8"), (2, "-", "-"), (4, "<= 0.9", "<= 3.5")):
    ratio(f"BM_Frame/13, {t} thread{'s' if t > 1 else ''} / BM_PixelBound", f"BM_Frame/13/threads:{t}", "BM_PixelBound", t13)
    ratio(f"BM_Frame/63, {t} thread{'s' if t > 1 else ''} / BM_PixelBound", f"BM_Frame/63/threads:{t}", "BM_PixelBound", t63)
ratio("BM_Frame/13/zoom2 / BM_PixelBound", "BM_Frame/13/zoom2", "BM_PixelBound", "-")
for t, t13, t63 in ((1, ">= 12", ">= 6.5"), (2, "-", "-"), (4, ">= 12", ">= 10")):
    for mesh, target in ((13, t13), (63, t63)):
        ratio(f"llvmpipe / ours, {t} thread{'s' if t > 1 else ''}, {mesh} x {mesh}",
              f"BM_LlvmpipeFrame/{mesh}/threads:{t}", f"BM_Frame/{mesh}/threads:{t}", target)
ratio("BM_ShadeTableLiteral / BM_MakeShadeTable", "BM_ShadeTableLiteral", "BM_MakeShadeTable", ">= 10")
ratio("BM_PresentWholeFrame/32 / BM_WriteBound/32", "BM_PresentWholeFrame/32", "BM_WriteBound/32", "<= 1.8")
ratio("BM_PresentWholeFrame/16 / BM_WriteBound/32", "BM_PresentWholeFrame/16", "BM_WriteBound/32", "-")
PY
