#!/usr/bin/env bash
# Runs an example headless with its script (examples/NAME/NAME.script) and checks what it
# showed against what is stored beside it: every screenshot against reference/SHOT.png
# (decoded pixels and palette, png-same) and the report (its console text, frames, exit status
# and the players it started) against reference/report.txt. Each line "A.png B.png" of the
# example's same.txt names two of the run's screenshots that must show the same picture (what
# a program saved and loaded back, say), which the stored pictures alone would not prove. With VTGFX_WRITE_REFERENCES=1
# it writes them anew instead, after a wanted change; `cmake --build build/native --target
# example-references` does that for every example.
#
# usage: example_check.sh HEADLESS-PROGRAM EXAMPLE-DIR WORK-DIR PNG-SAME [EMULATOR...]
set -uo pipefail
program=$1 example=$2 work=$3 same=$4
shift 4
emulator=("$@")
name=$(basename "$example")
references=$example/reference
rm -rf "$work"
mkdir -p "$work/out"
# A player of the program's sounds that plays nothing, so that the report is the same on
# every machine.
printf '#!/bin/sh\nexit 0\n' >"$work/player"
chmod +x "$work/player"

status=0
(cd "$work" && TORUS_PLAYER="$work/player" "${emulator[@]}" "$program" --script "$example/$name.script" \
  --out "$work/out" >"$work/report.raw" 2>"$work/errors.txt") || status=$?
# The report without the places that differ between runs.
sed -e "s#$work/out/#OUT/#g" -e "s#$work/player#PLAYER#g" "$work/report.raw" >"$work/report.txt"
if [ -s "$work/errors.txt" ]; then
  echo "$name: the runner said:"
  cat "$work/errors.txt"
fi

shots=()
for shot in "$work"/out/*.png; do
  [ -e "$shot" ] && shots+=("$(basename "$shot")")
done

if [ "${VTGFX_WRITE_REFERENCES:-}" = 1 ]; then
  rm -rf "$references"
  mkdir -p "$references"
  cp "$work/report.txt" "$references/report.txt"
  for shot in "${shots[@]}"; do cp "$work/out/$shot" "$references/$shot"; done
  echo "$name: wrote reference/report.txt and ${#shots[@]} pictures (exit status $status)"
  exit 0
fi

failed=0
if ! diff -u "$references/report.txt" "$work/report.txt"; then
  echo "$name: the report differs from reference/report.txt (above)"
  failed=1
fi
for reference in "$references"/*.png; do
  [ -e "$reference" ] || continue
  shot=$(basename "$reference")
  if [ ! -e "$work/out/$shot" ]; then
    echo "$name: $shot was not written"
    failed=1
  elif ! "${emulator[@]}" "$same" "$reference" "$work/out/$shot"; then
    echo "$name: $shot differs from reference/$shot (the run's picture is $work/out/$shot)"
    failed=1
  fi
done
for shot in "${shots[@]}"; do
  [ -e "$references/$shot" ] || { echo "$name: $shot has no reference picture"; failed=1; }
done
if [ -f "$example/same.txt" ]; then
  while read -r first second; do
    [ -n "$first" ] && [ "${first:0:1}" != "#" ] || continue
    if ! "${emulator[@]}" "$same" "$work/out/$first" "$work/out/$second"; then
      echo "$name: $first and $second should show the same picture (same.txt)"
      failed=1
    fi
  done <"$example/same.txt"
fi
[ "$failed" -eq 0 ] && echo "$name: ${#shots[@]} pictures and the report as stored"
exit "$failed"
