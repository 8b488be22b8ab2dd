#!/usr/bin/env bash
# Plays tests/apps/cross_screenshots.script on torus-sim in each build, drawn on 1, 2, 3 and 4
# threads, and checks that every screenshot shows the same pixels (and the same palette) as
# the first build's on one thread, and that the program's console output is the same. Pictures are compared decoded (png-same), never by
# their compressed bytes.
#
# usage: cross_screenshots_test.sh OUT_DIR REFERENCE_BUILD OTHER_BUILD...
# Each build dir must hold run-on-target (written by CMake); the reference build also gives
# png-same and make-texture. Exit 0 when all agree, 1 on any difference or failed run.
# The last line is
# "screenshots: N passed, N failed", one count per screenshot and build.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: $0 OUT_DIR REFERENCE_BUILD OTHER_BUILD..."; exit 2; }
out=$1; shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
reference=${builds[0]}
script=$here/cross_screenshots.script

passed=0
failed=0
finish() {
  echo "screenshots: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}

find_program() {   # BUILD NAME
  find "$1/apps" -maxdepth 3 -name "$2" -type f -perm -u+x 2>/dev/null | head -1
}

missing=()
for b in "${builds[@]}"; do
  [ -n "$(find_program "$b" torus-sim)" ] || missing+=("$b")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAILED: torus-sim was not built in: ${missing[*]}"
  failed=1
  finish
fi
same=$reference/tests/png-same
[ -x "$same" ] || { echo "FAILED: $same was not built (libpng missing?)"; failed=1; finish; }

# One texture for all: the default one when make-texture is built, so that only torus-sim's
# own arithmetic can differ.
texture_options=()
make_texture=$(find_program "$reference" make-texture)
if [ -n "$make_texture" ]; then
  "$make_texture" --out "$out/texture.bmp" >/dev/null || { echo "FAILED: make-texture"; failed=1; finish; }
  texture_options=(--texture "$out/texture.bmp")
fi

# Every build draws the script on 1, 2, 3 and 4 threads (TORUS_THREADS), the four runs side
# by side. Every run works in a folder of its own with the same relative names, so that what
# the program prints can be compared too.
thread_counts=(1 2 3 4)
names=()
for b in "${builds[@]}"; do
  sim=$(find_program "$b" torus-sim)
  pids=()
  for threads in "${thread_counts[@]}"; do
    name=$(basename "$b")-threads-$threads
    names+=("$name")
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    (
      start=$SECONDS
      cd "$out/$name" && TORUS_THREADS=$threads "$b/run-on-target" "$sim" --script "$script" \
          "${texture_options[@]}" --out shots </dev/null >console.txt 2>&1
      echo "$? $((SECONDS - start))" >"$out/$name.status"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  for threads in "${thread_counts[@]}"; do
    name=$(basename "$b")-threads-$threads
    read -r status seconds <"$out/$name.status"
    echo "$name: torus-sim ended with status $status after $seconds s"
    if [ "$status" -ne 0 ]; then
      tail -20 "$out/$name/console.txt"
      failed=$((failed + 1))
    fi
  done
done

ref_name=${names[0]}
shots=()
while IFS= read -r f; do shots+=("$f"); done < <(cd "$out/$ref_name/shots" 2>/dev/null && ls -- *.png 2>/dev/null)
expected=$(grep -cE '^shot ' "$script")
if [ ${#shots[@]} -ne "$expected" ]; then
  echo "FAILED: $ref_name wrote ${#shots[@]} screenshots, the script takes $expected"
  failed=$((failed + 1))
  finish
fi

for name in "${names[@]:1}"; do
  if ! diff -q <(sed "s|$out/$ref_name|OUT|g" "$out/$ref_name/console.txt") \
               <(sed "s|$out/$name|OUT|g" "$out/$name/console.txt") >/dev/null; then
    echo "DIFFERENT: console output of $name and $ref_name:"
    diff <(sed "s|$out/$ref_name|OUT|g" "$out/$ref_name/console.txt") \
         <(sed "s|$out/$name|OUT|g" "$out/$name/console.txt") | head -10
    failed=$((failed + 1))
  fi
  for shot in "${shots[@]}"; do
    if [ ! -f "$out/$name/shots/$shot" ]; then
      echo "MISSING: $name/shots/$shot"
      failed=$((failed + 1))
    elif "$same" "$out/$ref_name/shots/$shot" "$out/$name/shots/$shot"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
done
finish
