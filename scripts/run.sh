#!/usr/bin/env bash
# Builds the programs, then runs the torus viewer: on the framebuffer console when there is
# one with a mouse (/dev/fb0 writable, /dev/input/mice readable, standard input a terminal);
# otherwise in a desktop window (torus-window) when a display is there (DISPLAY or
# WAYLAND_DISPLAY) and a window opens on it; otherwise headless through torus-sim's
# demonstration, which writes screenshots and the recording demo.gif, and names them.
#   bash scripts/run.sh            the viewer, in a window, or the demonstration
#   bash scripts/run.sh --sim ...  always the demonstration; further words go to torus-sim
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh
# make-texture decodes pictures with libjpeg and libpng and quantises with libimagequant.
need_packages "${BASE_PACKAGES[@]}" libjpeg-dev libimagequant-dev

sim=0
if [ "${1:-}" = "--sim" ]; then
  sim=1
  shift
fi

build=build/native
cmake -S . -B "$build" -DWERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target torus-viewer torus-sim make-texture >/dev/null
# torus-window is there only where SDL2 was found when the build was configured.
window="$build/apps/torus-window/torus-window"
if grep -q '^torus-window:' "$build/Makefile" 2>/dev/null; then
  cmake --build "$build" -j"$(nproc)" --target torus-window >/dev/null
else
  window=""
fi

if [ "$sim" = 0 ] && [ -w /dev/fb0 ] && [ -r /dev/input/mice ] && [ -t 0 ]; then
  # The viewer reads texture.bmp from its working folder: the caller's if it has one,
  # otherwise a built-in one made here.
  if [ -f "$here/texture.bmp" ]; then
    cd "$here"
  else
    mkdir -p "$build/run"
    cd "$build/run"
    [ -f texture.bmp ] || "$root/$build/apps/make-texture/make-texture" >/dev/null
  fi
  exec "$root/$build/apps/torus-viewer/torus-viewer"
fi

if [ "$sim" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "$window" ]; then
    echo "A display is here, but torus-window was not built (SDL2, Debian package libsdl2-dev, is missing)."
  elif "$window" --probe; then
    echo "No framebuffer console with a mouse here: running the viewer in a window."
    if [ -f "$here/texture.bmp" ]; then
      exec "$root/$window" --texture "$here/texture.bmp"
    fi
    exec "$root/$window"
  fi
fi

[ "$sim" = 1 ] || echo "No framebuffer console with a mouse here: running the headless demonstration."
out="$root/build/demo"
"$build/apps/torus-sim/torus-sim" --out "$out" "$@"
