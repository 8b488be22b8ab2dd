#!/usr/bin/env bash
# Builds and runs every test on the simulated machine, in stages:
#   layers       every include points down the layers (scripts/check_layers.py)
#   native       the normal build (build/native)
#   sanitizer    AddressSanitizer + UndefinedBehaviorSanitizer (build/sanitize)
#   armhf arm64  the Raspberry Pi builds (build/armhf, build/arm64), made with Debian's cross
#                compilers; the whole suite runs under qemu-user. The two run side by side.
#   screenshots  one scripted torus-sim run on every build: all screenshots must show the
#                same pixels as the native build's (tests/apps/cross_screenshots_test.sh)
#   fuzz         the libFuzzer targets, FUZZ_SECONDS (default 60) each (scripts/fuzz.sh)
#   soak         the viewer for SOAK_FRAMES (default 100000) random frames under the
#                sanitizers with the heap top checked, and in the normal build with the
#                heap top and resident memory checked (scripts/soak.sh)
#   packages     the Debian packages torus-viewer and libvtgfx-dev for amd64, armhf and arm64,
#                checked with lintian, the amd64 ones unpacked into a scratch root and tried
#                there (scripts/packages.sh)
#   realkernel   the packages' torus-viewer on Debian's own kernel under QEMU with real DRM and
#                framebuffer drivers (scripts/realkernel.sh; the fbvm harness in
#                ../shared/harness or TORUS_HARNESS); says so and counts as skipped where it
#                cannot run
#
# usage: scripts/test.sh [--native | --no-cross | --cross | --packages | --realkernel] [CTEST OPTIONS...]
#   (none)      every stage, as CI runs it
#   --native    the native suite only: the quick check while working
#   --no-cross  the native and sanitizer suites, fuzzing and the soak run
#   --cross     the Pi builds and the screenshot check (the native build is made, not tested)
#   --packages  the packages stage only
#   --realkernel  the real-kernel stage only
#   CTEST OPTIONS go to every ctest run, e.g. scripts/test.sh --native -R Mouse
# The last line is the count over all stages: "Total: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

mode=all
case "${1:-}" in
  --native | --no-cross | --cross | --packages | --realkernel) mode=${1#--}; shift ;;
  -h | --help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
ctest_options=("$@")
# On the Pi itself the native build is the Pi build; the cross stages belong to an x86-64 PC.
host=$(dpkg --print-architecture 2>/dev/null || uname -m)
if [ "$host" != amd64 ] && [ "$mode" != native ] && [ "$mode" != no-cross ] && [ "$mode" != packages ] &&
   [ "$mode" != realkernel ]; then
  [ "$mode" = cross ] && { echo "--cross needs an x86-64 Debian machine; this one is $host"; exit 2; }
  echo "This is a $host machine: running the native and sanitizer suites, no cross builds"
  mode=no-cross
fi
jobs=${TORUS_JOBS:-$(nproc)}
root=$PWD

need_packages "${BASE_PACKAGES[@]}" || { echo "Could not install the build packages"; exit 1; }
if [ "$mode" = all ] || [ "$mode" = cross ]; then
  need_cross_packages || { echo "Could not install the cross compilers and target libraries"; exit 1; }
fi

# configure_and_build DIR CMAKE-OPTIONS...: the full logs stay in DIR; failures show here.
configure_and_build() {
  local dir=$1; shift
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" -DWERROR=ON "$@" >"$dir/configure.log" 2>&1; then
    tail -40 "$dir/configure.log"
    echo "configuration failed (log: $dir/configure.log)"
    return 1
  fi
  grep -A4 '^CMake Warning' "$dir/configure.log"
  if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
    grep -E -A6 'error:|undefined reference|\*\*\*' "$dir/build.log" | head -120
    echo "build failed (log: $dir/build.log)"
    return 1
  fi
}

# suite NAME DIR CMAKE-OPTIONS...: builds DIR, runs its ctest and writes
# "passed failed seconds note" to DIR/stage-result.
suite() {
  local name=$1 dir=$2 start=$SECONDS built; shift 2
  mkdir -p "$dir"
  rm -f "$dir/stage-result"
  echo "==== $name: building in $dir"
  if ! configure_and_build "$dir" "$@"; then
    echo "0 1 $((SECONDS - start)) build-failed" >"$dir/stage-result"
    return
  fi
  built=$SECONDS
  echo "==== $name: running the tests (built in $((built - start)) s)"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "${ctest_options[@]}") 2>&1 | tee "$dir/ctest.log"
  local summary passed=0 failed=1 note=""
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -1)
  if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    passed=$((BASH_REMATCH[2] - failed))
  else
    note=no-tests-ran
  fi
  [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ] && { failed=1; note=no-tests-ran; }
  echo "$passed $failed $((SECONDS - start)) build $((built - start)) s, tests $((SECONDS - built)) s $note" \
    >"$dir/stage-result"
}

stages=()
total_passed=0
total_failed=0
record() {   # NAME DIR
  local passed failed seconds note
  if [ -f "$2/stage-result" ]; then
    read -r passed failed seconds note <"$2/stage-result"
  else
    passed=0 failed=1 seconds=0 note=did-not-finish
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  stages+=("$(printf '  %-12s %5d passed %4d failed %6ss  %s' "$1" "$passed" "$failed" "$seconds" "$note")")
}

# script_stage NAME DIR COMMAND...: a stage that is a script of ours; it passes or fails whole.
script_stage() {
  local name=$1 dir=$2; shift 2
  local start=$SECONDS status
  mkdir -p "$dir"
  "$@" 2>&1 | tee "$dir/$name-stage.log"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ]; then
    echo "1 0 $((SECONDS - start))" >"$dir/stage-result"
  else
    echo "0 1 $((SECONDS - start)) see $dir/$name-stage.log" >"$dir/stage-result"
  fi
  record "$name" "$dir"
}

# Every include points down the layers (scripts/check_layers.py).
script_stage layers build/layers-stage python3 scripts/check_layers.py

if [ "$mode" != cross ] && [ "$mode" != realkernel ]; then
  suite native build/native
  record native build/native
fi
if [ "$mode" = all ] || [ "$mode" = no-cross ]; then
  # Unoptimised (Debug): the instrumented build compiles three to four times faster than at
  # -O2, and the native build already covers the optimised code.
  suite sanitizer build/sanitize -DSANITIZE=ON -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  record sanitizer build/sanitize
fi

if [ "$mode" = all ] || [ "$mode" = cross ]; then
  if [ "$mode" = cross ]; then
    echo "==== native: building in build/native (the screenshot reference; its tests are not run)"
    configure_and_build build/native || { echo "Total: 0 passed, 1 failed"; exit 1; }
  fi
  echo "==== armhf and arm64: building and testing side by side; their output follows when both end"
  pids=()
  for target in "${CROSS_TARGETS[@]}"; do
    mkdir -p "build/$target"
    # The native build's optimisation without its debug information, which only slows the
    # build down: -g never changes the code GCC generates.
    suite "$target" "build/$target" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" \
      -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
      >"build/$target/stage.log" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  for target in "${CROSS_TARGETS[@]}"; do
    cat "build/$target/stage.log"
    record "$target" "build/$target"
  done

  echo "==== screenshots: the same torus-sim run on every build"
  start=$SECONDS
  shot_builds=(build/native)
  [ "$mode" = all ] && shot_builds+=(build/sanitize)
  for target in "${CROSS_TARGETS[@]}"; do shot_builds+=("build/$target"); done
  bash tests/apps/cross_screenshots_test.sh build/screenshots "${shot_builds[@]}" | tee build/screenshots.log
  status=${PIPESTATUS[0]}
  counts=$(grep -E '^screenshots: [0-9]+ passed, [0-9]+ failed' build/screenshots.log | tail -1)
  passed=0 failed=0 note=""
  if [[ $counts =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]}
  fi
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
  fi
  mkdir -p build/screenshots
  echo "$passed $failed $((SECONDS - start)) $note" >build/screenshots/stage-result
  record screenshots build/screenshots
fi


if [ "$mode" = all ] || [ "$mode" = no-cross ]; then
  # libFuzzer targets under ASan+UBSan for FUZZ_SECONDS each (scripts/fuzz.sh), then the soak
  # run of the whole viewer under the sanitizer build (scripts/soak.sh).
  script_stage fuzz build/fuzz-stage bash scripts/fuzz.sh
  script_stage soak build/soak-stage bash scripts/soak.sh
fi

# counted_stage NAME DIR COMMAND...: a stage that is a script of ours whose last line is
# "NAME: N passed, N failed", or "NAME: skipped: WHY" where it cannot run here.
counted_stage() {
  local name=$1 dir=$2 start=$SECONDS status last passed=0 failed=0 note=""
  shift 2
  mkdir -p "$dir"
  "$@" | tee "build/$name-stage.log"
  status=${PIPESTATUS[0]}
  last=$(tail -1 "build/$name-stage.log")
  if [[ $last =~ ^$name:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=${BASH_REMATCH[1]} failed=${BASH_REMATCH[2]}
  elif [[ $last =~ ^$name:\ skipped ]]; then
    note="skipped (see build/$name-stage.log)"
  fi
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
  fi
  echo "$passed $failed $((SECONDS - start)) $note" >"$dir/stage-result"
  record "$name" "$dir"
}

if [ "$mode" = all ] || [ "$mode" = packages ]; then
  echo "==== packages: the Debian packages for amd64, armhf and arm64 (scripts/packages.sh)"
  counted_stage packages build/packages bash scripts/packages.sh
fi

if [ "$mode" = all ] || [ "$mode" = realkernel ]; then
  echo "==== realkernel: the packages' torus-viewer on Debian's kernel under QEMU (scripts/realkernel.sh)"
  counted_stage realkernel build/realkernel bash scripts/realkernel.sh
fi

echo "==== summary"
printf '%s\n' "${stages[@]}"
echo "Total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
