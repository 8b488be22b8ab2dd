#!/usr/bin/env bash
# A program outside the tree (tests/package/hello) built against the run-time as a user builds
# it, and run: against a copy installed from this build, through find_package and through
# pkg-config, and against the source tree through add_subdirectory (FetchContent is
# configured only: it takes the tree in the same way).
#
# usage: package_test.sh BUILD-DIR SOURCE-DIR WORK-DIR C++-COMPILER
set -euo pipefail
build=$1 source=$2 work=$3 cxx=$4
hello=$source/tests/package/hello
rm -rf "$work"
mkdir -p "$work"

# run NAME PROGRAM: it must print its line and end with its main program's result, 7. On a
# machine without a framebuffer (this one, in CI) the run-time's main ends at once instead,
# before the terminal is touched, with the device and the reason and status 17.
run() {
  local out status=0
  if [ -w /dev/fb0 ]; then
    out=$("$2" </dev/null) || status=$?
    if [ "$status" -ne 7 ] || ! grep -q 'hello from progrm' <<<"$out"; then
      echo "$1: exit status $status and output '$out'; wanted 7 and 'hello from progrm'"
      exit 1
    fi
  else
    out=$("$2" </dev/null 2>&1) || status=$?
    if [ "$status" -ne 17 ] || ! grep -q "^$(basename "$2"): cannot open /dev/fb0: " <<<"$out"; then
      echo "$1: exit status $status and output '$out'; wanted 17 and 'cannot open /dev/fb0'"
      exit 1
    fi
  fi
  echo "$1: built and ran"
}

quiet() { "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log"; exit 1; }; }

quiet cmake --install "$build" --prefix "$work/prefix"

quiet cmake -S "$hello" -B "$work/find" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix"
quiet cmake --build "$work/find"
run find_package "$work/find/hello"

pc=$(dirname "$(find "$work/prefix" -name vtgfx.pc)")
# The public headers need no more than C++17.
flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vtgfx)
# shellcheck disable=SC2086
quiet "$cxx" -std=c++17 -Wall -Wextra -Werror -pedantic -o "$work/hello-pkg-config" "$hello/hello.cpp" $flags
run pkg-config "$work/hello-pkg-config"

quiet cmake -S "$hello" -B "$work/tree" -DCMAKE_CXX_COMPILER="$cxx" -DVTGFX_SOURCE_DIR="$source"
quiet cmake --build "$work/tree" --target hello -j"${TORUS_JOBS:-4}"
run add_subdirectory "$work/tree/hello"

quiet cmake -S "$hello" -B "$work/fetch" -DCMAKE_CXX_COMPILER="$cxx" -DVTGFX_SOURCE_DIR="$source" -DVTGFX_FETCH=ON
echo "FetchContent: configured"
