#!/usr/bin/env bash
# The soak run: the whole viewer for a long random script, under AddressSanitizer and
# UndefinedBehaviorSanitizer with no finding, with the program heap's top back at the same
# place at every frame start, and with the process's memory flat.
#   1. tests/soak/make_soak_script.py writes a random script of at least SOAK_FRAMES frames
#      (all button combinations, every key of the key table, other keys, long drags that push
#      Zoom and Pan far out and turn the light behind the wall).
#   2. torus-sim from the sanitizer build (build/sanitize) plays it with --check-heap, which
#      compares the program heap's top at every frame start.
#   3. Side by side, torus-sim from the normal build (build/native) plays the same script
#      with --check-heap while its resident memory is sampled from /proc once a second.
# Memory is judged on the normal build: under AddressSanitizer the resident size also holds
# the quarantine of freed blocks (up to 256 MB, so that a use after free is caught), which
# fills by whatever is freed, so its growth says nothing about the program's own memory.
#
# usage: scripts/soak.sh        SOAK_FRAMES=N (default 100000: about 4 to 10 minutes)
#                               SOAK_SEED=N (default 1) SOAK_MAX_GROWTH_KB=N (default 4096)
#                               SOAK_BUILD=DIR (default build/sanitize, shared with test.sh)
#                               SOAK_NATIVE_BUILD=DIR (default build/native, shared too)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

frames=${SOAK_FRAMES:-100000}
seed=${SOAK_SEED:-1}
max_growth_kb=${SOAK_MAX_GROWTH_KB:-4096}
main_build=${SOAK_BUILD:-build/sanitize}
native_build=${SOAK_NATIVE_BUILD:-build/native}
jobs=${TORUS_JOBS:-$(nproc)}
root=$PWD
out=$root/build/soak
mkdir -p "$out"

need_packages "${BASE_PACKAGES[@]}" || { echo "Could not install the build packages"; exit 1; }
command -v python3 >/dev/null || need_packages python3 || { echo "Could not install python3"; exit 1; }

# build NAME LOG-DIR CONFIGURE-COMMAND... -- TARGET
build() {
  local name=$1 dir=$2; shift 2
  local configure=()
  while [ "$1" != -- ]; do configure+=("$1"); shift; done
  local target=$2
  echo "==== soak: building $name"
  if ! "${configure[@]}" >"$out/$name-configure.log" 2>&1; then
    tail -30 "$out/$name-configure.log"; echo "configuration failed (log: $out/$name-configure.log)"; return 1
  fi
  if ! cmake --build "$dir" -j"$jobs" --target "$target" >"$out/$name-build.log" 2>&1; then
    grep -E -B2 -A6 'error|Error [0-9]' "$out/$name-build.log" | head -80
    echo "build failed (log: $out/$name-build.log)"; return 1
  fi
}
# The sanitizer and normal builds, with the options scripts/test.sh gives them, so both share them.
build torus-sim "$main_build" cmake -S "$root" -B "$main_build" -DWERROR=ON -DSANITIZE=ON -DBUILD_BENCH=OFF \
  -- torus-sim || exit 1
build torus-sim-native "$native_build" cmake -S "$root" -B "$native_build" -DWERROR=ON -- torus-sim || exit 1

script=$out/soak.script
python3 tests/soak/make_soak_script.py --frames "$frames" --seed "$seed" >"$script" || exit 1
scripted=$(awk '$1 == "frames" { n += $2 } END { print n }' "$script")
echo "==== soak: $scripted frames (seed $seed)"

start=$SECONDS
"$main_build/apps/torus-sim/torus-sim" --check-heap --script "$script" --out "$out/shots" \
  >"$out/torus-sim.out" 2>"$out/torus-sim.err" &
sim_pid=$!
"$native_build/apps/torus-sim/torus-sim" --check-heap --script "$script" --out "$out/shots-native" \
  >"$out/torus-sim-native.out" 2>"$out/torus-sim-native.err" &
native_pid=$!

# The normal build's resident memory, once a second, until it ends.
rss=$out/torus-sim-native.rss
: >"$rss"
while kill -0 "$native_pid" 2>/dev/null; do
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$native_pid/status" 2>/dev/null)
  [ -n "$kb" ] && echo "$((SECONDS - start)) $kb" >>"$rss"
  sleep 1
done
wait "$native_pid"; native_status=$?
native_seconds=$((SECONDS - start))
wait "$sim_pid"; sim_status=$?
sim_seconds=$((SECONDS - start))
echo "==== soak: done in $((SECONDS - start)) s"

failed=0
sanitizer_report() { grep -E -m1 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$1"; }

# check TITLE OUTPUT-PREFIX EXIT-STATUS: what a torus-sim run printed
check() {
  local title=$1 log=$2 status=$3
  echo "$title:"
  if [ "$status" -ne 0 ] || sanitizer_report "$log.err" >/dev/null; then
    failed=1
    echo "  FAILED: exit status $status"
    sanitizer_report "$log.err" | sed 's/^/  /'
  fi
  if ! grep -qx "frames run: [0-9]*" "$log.out"; then
    failed=1
    echo "  FAILED: $(grep -E 'ended after|frames run' "$log.out" || echo 'no frame count')"
  else
    echo "  $(grep -x 'frames run: [0-9]*' "$log.out"), $(grep -E '^exit status' "$log.out")"
  fi
  if ! grep -qx "heap top at every frame start: the same" "$log.out"; then
    failed=1
    echo "  FAILED: $(grep -E '^heap top' "$log.out" || echo 'no heap check')"
  else
    echo "  heap top at every frame start: the same"
  fi
  if grep -q "RUN-TIME ERROR" "$log.out"; then
    failed=1
    echo "  FAILED: the program ended with a run-time error report"
  fi
}
check "torus-sim, sanitizer build ($sim_seconds s)" "$out/torus-sim" "$sim_status"
check "torus-sim, normal build ($native_seconds s)" "$out/torus-sim-native" "$native_status"

# Memory: the sample a quarter of the way in (everything touched by then) against the largest
# one after it; not the last, which may come while the process is already freeing everything.
samples=$(wc -l <"$rss")
if [ "$samples" -ge 4 ]; then
  warm_line=$((samples / 4 + 1))
  warm_sample=$(sed -n "${warm_line}p" "$rss")
  warm=${warm_sample#* }
  later_peak=$(tail -n +"$warm_line" "$rss" | cut -d' ' -f2 | sort -n | tail -1)
  peak=$(cut -d' ' -f2 "$rss" | sort -n | tail -1)
  echo "  VmRSS: $warm kB after ${warm_sample%% *} s, at most $later_peak kB after that, peak $peak kB (samples: $rss)"
  if [ $((later_peak - warm)) -gt "$max_growth_kb" ]; then
    failed=1
    echo "  FAILED: resident memory grew by $((later_peak - warm)) kB after the warm-up (limit $max_growth_kb kB)"
  fi
else
  echo "  VmRSS: too few samples ($samples) to judge; run more frames"
fi

[ "$failed" -eq 0 ] && echo "soak: passed" || echo "soak: FAILED (logs in $out)"
[ "$failed" -eq 0 ]
