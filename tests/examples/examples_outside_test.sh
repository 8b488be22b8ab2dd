#!/usr/bin/env bash
# Every example of examples/ built outside the tree as a user builds it, against a copy
# installed from this build: with CMake (find_package(vtgfx), vtgfx_add_program) and with
# pkg-config (vtgfx, vtgfx-headless, vtgfx-window). Each headless build is run with the
# example's script and checked against its stored pictures and report (example_check.sh);
# each console build must end at once on a machine without a framebuffer, as it says.
#
# usage: examples_outside_test.sh BUILD-DIR SOURCE-DIR WORK-DIR C++-COMPILER PNG-SAME
set -euo pipefail
build=$1 source=$2 work=$3 cxx=$4 same=$5
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"

quiet() { "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log"; exit 1; }; }

# A console program: on a machine without a framebuffer it must end at once with status 17
# and say why; with one, it would take the console, so it is only built there.
console() {
  local out status=0
  [ -w /dev/fb0 ] && return 0
  out=$("$1" </dev/null 2>&1) || status=$?
  if [ "$status" -ne 17 ] || ! grep -q "cannot open /dev/fb0: " <<<"$out"; then
    echo "$1: exit status $status and output '$out'; wanted 17 and 'cannot open /dev/fb0'"
    exit 1
  fi
}

quiet cmake --install "$build" --prefix "$work/prefix"
pc=$(dirname "$(find "$work/prefix" -name vtgfx.pc)")
for example in "$source"/examples/*/; do
  example=${example%/}
  name=$(basename "$example")
  [ -f "$example/$name.script" ] || continue
  sources=("$example"/*.cpp)

  quiet cmake -S "$example" -B "$work/$name/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix"
  quiet cmake --build "$work/$name/cmake" -j"${TORUS_JOBS:-4}"
  [ -x "$work/$name/cmake/$name-window" ] || { echo "$name: no $name-window from vtgfx_add_program"; exit 1; }
  console "$work/$name/cmake/$name"
  bash "$here/example_check.sh" "$work/$name/cmake/$name-headless" "$example" "$work/$name/cmake-run" "$same"
  echo "$name: built with find_package and vtgfx_add_program, and ran"

  for module in vtgfx vtgfx-headless vtgfx-window; do
    flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs "$module")
    # shellcheck disable=SC2086
    quiet "$cxx" -std=c++17 -Wall -Wextra -Werror -O2 -o "$work/$name/$module" "${sources[@]}" $flags
  done
  console "$work/$name/vtgfx"
  bash "$here/example_check.sh" "$work/$name/vtgfx-headless" "$example" "$work/$name/pkg-config-run" "$same"
  echo "$name: built with pkg-config, and ran"
done
