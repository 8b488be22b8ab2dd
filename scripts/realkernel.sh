#!/usr/bin/env bash
# The real-kernel stage: torus-viewer, built static, on Debian's own kernel under QEMU with
# real framebuffer and DRM drivers (the fbvm harness: TORUS_HARNESS, or shared/harness beside
# the repository or beside the folder that holds it), its screen taken by QEMU's screendump. The runs, side by side:
#   bochs          bochs-drm: the emulated 640 x 480 x 8 is shown through KMS in a 640 x 480
#                  mode, pixel for pixel the picture torus-sim takes for the same input (only
#                  the frames-per-second digits may differ); Esc ends it, the console is back
#   bochs-term     the same ended by SIGTERM: the console is back
#   bochs-kill     the same ended by SIGKILL: the kernel's own restore brings the console back
#   bochs-master   another program holds the DRM master: the /dev/fb0 emulation shows the
#                  picture in the boot mode, centred
#   cirrusfb       a framebuffer that takes the mode: no KMS, the native mode
# Output in build/realkernel/runs/NAME (serial.log, kernel.log, running.png, final.png). The
# last line is "realkernel: N passed, N failed", or "realkernel: skipped: WHY" (status 0) when
# the stage cannot run here.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
root=$PWD
jobs=${TORUS_JOBS:-$(nproc)}

skip() {
  echo "realkernel: skipped: $*"
  exit 0
}

# Beside the repository, or beside the folder of its worktrees.
harness=${TORUS_HARNESS:-}
if [ -z "$harness" ]; then
  harness=$root/../shared/harness
  [ -x "$harness/run-vm.sh" ] || [ ! -x "$root/../../shared/harness/run-vm.sh" ] || harness=$root/../../shared/harness
fi
[ -x "$harness/run-vm.sh" ] || skip "no harness at $harness (set TORUS_HARNESS to the fbvm harness)"
[ "$(uname -m)" = x86_64 ] || skip "the harness's x86-64 machine needs an x86-64 host, this is $(uname -m)"
need_packages qemu-system-x86 linux-image-amd64 busybox-static cpio ||
  skip "could not install qemu-system-x86 linux-image-amd64 busybox-static cpio"
ls /boot/vmlinuz-* >/dev/null 2>&1 || skip "no kernel in /boot"

out=build/realkernel
mkdir -p "$out"
echo "==== realkernel: building torus-viewer static in $out, torus-sim and make-texture in build/native"
if ! cmake -S . -B "$out" -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_EXE_LINKER_FLAGS=-static >"$out/configure.log" 2>&1 ||
   ! cmake --build "$out" -j"$jobs" --target torus-viewer >"$out/build.log" 2>&1; then
  tail -20 "$out/configure.log" "$out/build.log"
  echo "realkernel: 0 passed, 1 failed"
  exit 1
fi
if ! { [ -f build/native/CMakeCache.txt ] || cmake -S . -B build/native >/dev/null 2>&1; } ||
   ! cmake --build build/native -j"$jobs" --target torus-sim make-texture >"$out/native-build.log" 2>&1; then
  tail -20 "$out/native-build.log"
  echo "realkernel: 0 passed, 1 failed"
  exit 1
fi

# The program's folder in the VM: the static viewer and the built-in texture. The program is
# started by a two-line script that asks the run-time to say which display shows the mode.
app=$out/app
rm -rf "$app" "$out/runs" "$out/sim"
mkdir -p "$app" "$out/runs" "$out/sim"
cp "$out/apps/torus-viewer/torus-viewer" "$app/"
(cd "$app" && "$root/build/native/apps/make-texture/make-texture" >/dev/null) || { echo "realkernel: 0 passed, 1 failed"; exit 1; }
printf '#!/bin/sh\nTORUS_KMS=report exec ./torus-viewer "$@"\n' >"$out/viewer.sh"
chmod +x "$out/viewer.sh"

# torus-sim's picture of the same input: the start-up view, no mouse or key before the shot.
printf 'frames 60\nshot start.png\n' >"$out/sim/script.txt"
build/native/apps/torus-sim/torus-sim --script "$out/sim/script.txt" --texture "$app/texture.bmp" \
  --out "$out/sim" >"$out/sim/report.txt" 2>&1 || { cat "$out/sim/report.txt"; echo "realkernel: 0 passed, 1 failed"; exit 1; }

# The scenarios: a screendump while the picture is up, then the way out.
cat >"$out/esc.scenario" <<'EOF'
wait_serial 120 KMS
sleep 3
screendump running
sendkey esc
wait_exit 60
EOF
cat >"$out/signal.scenario" <<'EOF'
wait_serial 120 KMS
sleep 3
screendump running
wait_exit 90
EOF
cat >"$out/native.scenario" <<'EOF'
sleep 6
screendump running
sendkey esc
wait_exit 60
EOF
# A signal some seconds after the viewer started (after the screendump above).
signal_after() {
  echo "while ! pidof torus-viewer >/dev/null; do sleep 0.2; done; sleep 10; kill -$1 \$(pidof torus-viewer)"
}

vm() {   # NAME SCENARIO HARNESS-OPTIONS...
  local name=$1 scenario=$2; shift 2
  "$harness/run-vm.sh" --banner "$@" "$out/viewer.sh" "$app" "$out/$scenario" "$out/runs/$name" \
    >"$out/runs/$name.log" 2>&1
}
echo "==== realkernel: five runs under QEMU side by side"
start=$SECONDS
# drm.debug 0x1 logs every DRM request in kernel.log.
export MODPARAMS="drm debug=0x1"
vm bochs esc.scenario --fb bochs --append loglevel=8 &
vm bochs-term signal.scenario --fb bochs --append loglevel=8 --bg "$(signal_after TERM)" &
vm bochs-kill signal.scenario --fb bochs --append loglevel=8 --bg "$(signal_after KILL)" &
vm bochs-master esc.scenario --fb bochs --pre "sleep 1000 </dev/dri/card0 >/dev/null 2>&1 &" &
vm cirrusfb native.scenario --fb cirrusfb &
wait
echo "     the runs took $((SECONDS - start)) s"

passed=0
failed=0
check() {   # WHAT COMMAND...: one check, passed when the command succeeds
  local what=$1; shift
  if "$@" >"$out/check.log" 2>&1; then
    passed=$((passed + 1))
    echo "  ok    $what"
  else
    failed=$((failed + 1))
    echo "  FAIL  $what"
    sed 's/^/        /' "$out/check.log" | tail -5
  fi
}
serial_has() { grep -aqF -- "$2" "$out/runs/$1/serial.log"; }
serial_lacks() { ! grep -aqF -- "$2" "$out/runs/$1/serial.log"; }
size_is() { [ "$(python3 "$harness/lib/pngtool.py" size "$out/runs/$1/$2.png")" = "$3" ]; }
# The console after the end: the boot mode again, with the harness's line written on it after
# the program ended, in the console's grey (170, or 168 from cirrusfb's 6-bit palette).
console_back() {   # RUN SIZE GREY
  size_is "$1" final "$2" && python3 "$harness/lib/pngtool.py" find "$out/runs/$1/final.png" "$3" "$3" "$3"
}
same_picture() {   # RUN [--at X Y]: the screendump shows torus-sim's shot, fps digits aside
  local run=$1; shift
  python3 scripts/realkernel_picture.py "$out/runs/$run/running.png" "$out/sim/start.png" "$@" --allow 0 176 32 192
}
requests() {   # RUN: the viewer's DRM requests in the kernel's log, repeats counted
  grep -a 'comm="torus-viewer"' "$out/runs/$1/kernel.log" | grep -ao 'DRM_IOCTL_[A-Z_]*' | uniq -c |
    sed 's/DRM_IOCTL_\(MODE_\)\{0,1\}//' | awk '{printf "%s%s", (NR > 1 ? " " : ""), ($1 > 1 ? $2 " x" $1 : $2)}'
}

check_requests() {   # RUN WHAT REGEX: shows the run's requests and checks them
  local sequence
  sequence=$(requests "$1")
  echo "     $1: DRM requests: $sequence"
  check "$2" grep -qE "$3" <<<"$sequence"
}

ended_by_signal() {   # RUN SIGNAL NUMBER STATUS WHAT REGEX: a run a signal ended
  check "$1: SIG$2 ended it" serial_has "$1" "HARNESS: EXIT $4 (killed by signal $3 (SIG$2))"
  check "$1: it was shown through KMS" size_is "$1" running "640 480"
  check "$1: after SIG$2 the console is back" console_back "$1" "1280 800" 170
  check_requests "$1" "$1: $5" "$6"
}

echo "==== realkernel: checks"
check "bochs: the viewer ran and Esc ended it (status 0)" serial_has bochs "HARNESS: EXIT 0 (exited 0)"
check "bochs: shown through KMS in the display's 640 x 480 mode" \
  serial_has bochs "KMS: 640 x 480 on /dev/dri/card0, mode 640x480 at 60 Hz, XRGB8888, scale 1"
check "bochs: the screendump is a 640 x 480 mode" size_is bochs running "640 480"
check "bochs: it shows torus-sim's picture pixel for pixel (the fps digits aside)" same_picture bochs
check "bochs: after Esc the console is back" console_back bochs "1280 800" 170
check_requests bochs \
  "bochs: the master was taken, the CRTC put back, the master dropped" \
  '^GET_CAP SET_MASTER .* GETCRTC .* SETCRTC PAGE_FLIP .* SETCRTC .*DROP_MASTER$'
ended_by_signal bochs-term TERM 15 143 \
  "the handler put the CRTC back and dropped the master, nothing else" \
  '^GET_CAP SET_MASTER .* SETCRTC PAGE_FLIP .* SETCRTC DROP_MASTER$'
ended_by_signal bochs-kill KILL 9 137 "no request of ours put the CRTC back, the kernel did" \
  '^GET_CAP .* SETCRTC PAGE_FLIP[ x0-9]*$'
check "bochs-master: with the master held elsewhere, no KMS" \
  serial_has bochs-master "KMS not used (another program is the DRM master): 640 x 480 on /dev/fb0, 1280 x 800, scale 1"
check "bochs-master: the fbdev emulation shows the picture centred in the boot mode" \
  same_picture bochs-master --at 320 160
check "bochs-master: after Esc the console is back" console_back bochs-master "1280 800" 170
check "cirrusfb: the viewer ran and Esc ended it" serial_has cirrusfb "HARNESS: EXIT 0 (exited 0)"
check "cirrusfb: the native mode, no emulation, no KMS" serial_lacks cirrusfb "KMS"
check "cirrusfb: it shows torus-sim's picture pixel for pixel (the fps digits aside, 6-bit palette)" \
  same_picture cirrusfb --bits 6
check "cirrusfb: after Esc the console is back" console_back cirrusfb "640 480" 168
echo "     screendumps: $out/runs/*/running.png and final.png"
echo "realkernel: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
