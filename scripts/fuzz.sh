#!/usr/bin/env bash
# Fuzzes the run-time and the viewer with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and fails on any finding. Three targets (fuzz/):
#   texture      whole "texture.bmp" files, through the whole loading path
#   polygon      arbitrary polygons for DrawPolygon, checked against a reference filler
#   text_input   arbitrary text for the number readers and typing for the keyboard
# Builds fuzz/ with clang in build/fuzz, runs the targets side by side for FUZZ_SECONDS each
# (default 60), starting from the seeds in fuzz/corpus/<target> and from what earlier runs
# found (build/fuzz/corpus/<target>, kept between runs).
#
# usage: scripts/fuzz.sh [TARGET...]           e.g. FUZZ_SECONDS=600 scripts/fuzz.sh polygon
# A finding leaves its input in build/fuzz/findings/<target>/; run it again alone with
#   build/fuzz/fuzz_<target> build/fuzz/findings/<target>/<file>
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

all_targets=(texture polygon text_input)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown target $t (targets: ${all_targets[*]})"; exit 2; }
done
seconds=${FUZZ_SECONDS:-60}
root=$PWD
build=$root/build/fuzz

need_packages cmake make clang libclang-rt-14-dev || { echo "Could not install clang and its fuzzing run-time"; exit 1; }

mkdir -p "$build"
echo "==== fuzz: building in $build"
if ! cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1; then
  tail -30 "$build/configure.log"
  echo "configuration failed (log: $build/configure.log)"
  exit 1
fi
fuzzers=()
for t in "${targets[@]}"; do fuzzers+=("fuzz_$t"); done
if ! cmake --build "$build" -j"${TORUS_JOBS:-$(nproc)}" --target "${fuzzers[@]}" >"$build/build.log" 2>&1; then
  grep -E -B2 -A6 'error|Error [0-9]' "$build/build.log" | head -80
  echo "build failed (log: $build/build.log)"
  exit 1
fi

# Each target's own options. The texture target takes whole files, a 640 x 480 texture
# (308,278 bytes) and more, made by its mutator (fuzz/texture_mutator.cpp), and changes their
# headers with the dictionary of the header's fields; it starts at full length at once
# (-len_control=0), since nothing short of a complete file reaches the end of the load.
# The others read small records: inputs past 4 KiB only make each run slower.
texture_options=(-max_len=400000 -len_control=0 "-dict=$root/fuzz/texture.dict")
record_options=(-max_len=4096)
echo "==== fuzz: ${targets[*]} for $seconds s each, side by side"
pids=()
for t in "${targets[@]}"; do
  # Findings of an earlier run move aside to findings/<target>.earlier/.
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/findings/$t.earlier"
  find "$build/findings/$t" -type f -exec mv -t "$build/findings/$t.earlier" {} +
  if [ "$t" = texture ]; then options=("${texture_options[@]}"); else options=("${record_options[@]}"); fi
  # New inputs go to the first folder only: the committed seeds stay as they are.
  UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz_$t" -max_total_time="$seconds" "${options[@]}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "$root/fuzz/corpus/fuzz_$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
summary=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  status=$?
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$build/$t.log" | grep -oE '[0-9]+$' | tail -1)
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  # The last status line's coverage: edges (cov) and features (ft) reached.
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$build/$t.log" | tail -1)
  found=$(find "$build/findings/$t" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    summary+=("$(printf '  %-11s FINDING  %10s executions  (exit %d; log %s)' "$t" "${runs:-?}" "$status" "$build/$t.log")")
    echo "==== fuzz: $t found a fault:"
    grep -E -A30 'ERROR:|runtime error|fuzz: ' "$build/$t.log" | head -60
    find "$build/findings/$t" -type f | sed 's/^/    input: /'
  else
    summary+=("$(printf '  %-11s clean    %10s executions  %6d inputs in its corpus  %s' "$t" "${runs:-?}" "$corpus" "$cov")")
  fi
done

echo "==== fuzz: summary ($seconds s per target)"
printf '%s\n' "${summary[@]}"
[ "$failed" -eq 0 ]
