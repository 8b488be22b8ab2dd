#!/usr/bin/env bash
# The real-kernel stage: torus-viewer as its Debian package installs it (scripts/packages.sh),
# on Debian's own kernel under QEMU with real framebuffer and DRM drivers (the fbvm harness: TORUS_HARNESS, or shared/harness beside
# the repository or beside the folder that holds it), its screen taken by QEMU's screendump.
# The runs, side by side:
#   bochs          bochs-drm: the emulated 640 x 480 x 8 is shown through KMS in a 640 x 480
#                  mode, pixel for pixel the picture torus-sim takes for the same input (only
#                  the frames-per-second digits may differ); chvt 2 shows console 2's text and
#                  none of the picture, a mouse moved there does nothing, chvt 1 brings the
#                  whole picture back; Esc ends it, and the console is back in text mode and
#                  holds no error line
#   bochs-term     the same ended by SIGTERM: the console is back
#   bochs-kill     the same ended by SIGKILL: the kernel's own restore brings the display
#                  back, and a switch away and back (chvt 2, chvt 1) the console's text mode
#   bochs-master   another program holds the DRM master: the /dev/fb0 emulation shows the
#                  picture in the boot mode, centred, with neither a kernel message
#                  (console=tty0) nor text written to the tty over it
#   cirrusfb       a framebuffer that takes the mode: no KMS, the native mode, no text over
#                  the picture, and the console switch as on bochs
#   bochs-stop, cirrusfb-stop   SIGTSTP as a shell's job: while stopped the console shows its
#                  text, SIGCONT brings the whole picture back
#   arm64, armhf   the Raspberry Pi packages on their own Debian kernels, bochs-drm
#                  through KMS: the same picture, Esc with the console back; arm64-kill and
#                  armhf-kill: SIGKILL, then chvt 2 and chvt 1, and the console is back
# Output in build/realkernel/runs/NAME (serial.log, kernel.log, the screendumps). The last
# line is "realkernel: N passed, N failed", or "realkernel: skipped: WHY" (status 0) when the
# stage cannot run here. Where the ARM emulator or compilers cannot be installed, the ARM
# runs are left out and the stage says so.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
root=$PWD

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
# The ARM VMs: QEMU's ARM machines, the cross compilers and the target libraries (to
# configure the build); their kernels the harness fetches with apt-get download.
arm=(arm64 armhf)
if ! need_packages qemu-system-arm || ! need_cross_packages; then
  echo "realkernel: the arm64 and armhf runs are left out: qemu-system-arm or the cross compilers could not be installed"
  arm=()
fi

out=build/realkernel
mkdir -p "$out"
fail_build() {   # LOG...: shows the end of the logs and fails the stage
  tail -20 "$@"
  echo "realkernel: 0 passed, 1 failed"
  exit 1
}
echo "==== realkernel: the packages of amd64 ${arm[*]} (scripts/packages.sh --build)"
bash scripts/packages.sh --build amd64 "${arm[@]}" >"$out/packages.log" 2>&1 || fail_build "$out/packages.log"

# The loader and libraries of a dynamic program, from this machine's packages of its
# architecture (the multiarch folders, which the packages' dependencies install; the cross
# compiler's as a fall-back), into DIR/sysroot, which viewer.sh puts in place in the VM: the
# harness brings a program's libraries only where it starts the program itself (for armhf not
# even then), and here viewer.sh starts it.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
find_library() {   # NAME TRIPLET
  local d
  for d in "/lib/$2" "/usr/lib/$2" "/usr/$2/lib"; do [ -e "$d/$1" ] && { echo "$d/$1"; return 0; }; done
  echo "no $1 for $2 on this machine" >&2
  return 1
}
copy_libraries() {   # PROGRAM DIR ARCH
  local sysroot=$2/sysroot triplet interp f lib todo next
  local -A copied=()
  triplet=$(dpkg-architecture -a"$3" -qDEB_HOST_MULTIARCH 2>/dev/null)
  interp=$(readelf -l "$1" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
  mkdir -p "$sysroot$(dirname "$interp")" "$sysroot/lib/$triplet"
  f=$(find_library "$(basename "$interp")" "$triplet") && cp -L "$f" "$sysroot$interp" || return 1
  todo=$(needed "$1")
  while [ -n "$todo" ]; do
    next=""
    for lib in $todo; do
      [ -n "${copied[$lib]:-}" ] && continue
      copied[$lib]=1
      f=$(find_library "$lib" "$triplet") && cp -L "$f" "$sysroot/lib/$triplet/$lib" || return 1
      next="$next $(needed "$f")"
    done
    todo=$next
  done
}

# The program's folder in the VM, one per architecture (app, app-arm64, app-armhf): the
# package's torus-viewer and texture, and the libraries the package depends on. The program is
# started by a script that puts the libraries where the loader looks, as installing the
# dependencies does, and asks the run-time to say which display shows the mode.
rm -rf "$out"/app "$out"/app-* "$out/runs" "$out/sim" "$out/packages"
mkdir -p "$out/runs" "$out/sim" "$out/packages"
version=$(dpkg-deb -f build/packages/torus-viewer_*_amd64.deb Version)
for a in amd64 "${arm[@]}"; do
  dir=$out/app-$a
  [ "$a" = amd64 ] && dir=$out/app
  dpkg-deb -x "build/packages/torus-viewer_${version}_$a.deb" "$out/packages/$a" || fail_build /dev/null
  mkdir -p "$dir"
  cp "$out/packages/$a/usr/bin/torus-viewer" "$out/packages/$a/usr/share/torus-viewer/texture.bmp" "$dir/"
  copy_libraries "$dir/torus-viewer" "$dir" "$a" 2>"$out/libraries.log" || fail_build "$out/libraries.log"
done
app=$out/app
printf '%s\n' '#!/bin/sh' 'if [ -d sysroot ]; then cp -a sysroot/* / && rm -rf sysroot; fi' \
  'TORUS_KMS=report exec ./torus-viewer "$@"' >"$out/viewer.sh"
chmod +x "$out/viewer.sh"

# torus-sim's picture of the same input: the start-up view, no mouse or key before the shot.
printf 'frames 60\nshot start.png\n' >"$out/sim/script.txt"
"$out/packages/amd64/usr/bin/torus-sim" --script "$out/sim/script.txt" --texture "$app/texture.bmp" \
  --out "$out/sim" >"$out/sim/report.txt" 2>&1 || { cat "$out/sim/report.txt"; fail_build /dev/null; }

# The scenarios: a screendump while the picture is up, then the way out. The ARM VMs are
# slower: their picture is taken later. The markers the commands in the VM print are made by
# printf, so that the harness's echo of the command line does not hold them.
for settle in 3 10; do
  printf '%s\n' "wait_serial 120 KMS" "sleep $settle" "screendump running" "sendkey esc" "wait_exit 60" \
    >"$out/esc-$settle.scenario"
  # SIGKILL, then what a user does after it (below), and the console's screen after that.
  printf '%s\n' "wait_serial 120 KMS" "sleep $settle" "screendump running" "wait_exit 90" "wait_serial 120 KMS" \
    "sleep $settle" "sendkey esc" "wait_serial 90 POST done" "sleep 1" "screendump after" >"$out/kill-$settle.scenario"
done
printf '%s\n' "wait_serial 120 KMS" "sleep 3" "screendump running" "wait_exit 90" >"$out/signal.scenario"
# A stop and a continue, then Esc.
printf '%s\n' "wait_serial 120 BG: stopped" "sleep 1" "screendump stopped" "wait_serial 60 BG: continued" "sleep 3" \
  "screendump back" "sendkey esc" "wait_exit 60" >"$out/stop.scenario"
# Text written to the program's tty and a kernel message, then the picture: neither shows.
text_steps=("wait_serial 120 BG: text-written" "sleep 2" "screendump running")
printf '%s\n' "${text_steps[@]}" "sendkey esc" "wait_exit 60" >"$out/text.scenario"
# The same, then console 2 with a mouse moved and clicked there, and console 1 again.
printf '%s\n' "${text_steps[@]}" "wait_serial 60 BG: console-2-shown" "sleep 1" "screendump away" \
  "mouse_move 80 0" "sleep 0.2" "mouse_move 0 -60" "sleep 0.2" "mouse_button 1" "mouse_move 40 40" "sleep 0.2" \
  "mouse_button 0" "wait_serial 60 BG: console-1-shown" "sleep 3" "screendump back" "sendkey esc" "wait_exit 60" \
  >"$out/switch.scenario"

# Commands run in the VM beside the program and after it (busybox sh; their output goes to
# serial.log), the first when the viewer has started.
started='while ! pidof torus-viewer >/dev/null; do sleep 0.2; done'
signal_after() {   # SIGNAL [SECONDS]: some seconds after the start, after the screendump
  echo "$started; sleep ${2:-10}; kill -$1 \$(pidof torus-viewer)"
}
text_bg="$started; sleep 6; echo '<3>realkernel: a kernel message' >/dev/kmsg; echo 'realkernel: text on the tty' >/dev/tty1; printf 'BG: %s\\n' text-written"
stop_bg="$started; sleep 8; kill -TSTP \$(pidof torus-viewer); sleep 1; echo 'realkernel: the shell while it is stopped' >/dev/tty1; printf 'BG: %s\\n' stopped; sleep 3; kill -CONT \$(pidof torus-viewer); printf 'BG: %s\\n' continued"
switch_bg="$text_bg; sleep 4; echo 'This is console 2' >/dev/tty2; chvt 2; printf 'BG: %s\\n' console-2-shown; sleep 6; chvt 1; printf 'BG: %s\\n' console-1-shown"
# The console as the program left it: a line written to it, VT 1's text as the console holds
# it, its mode. After SIGKILL first what a user does then (README): a switch away and back,
# which puts the console back in text mode; and, since the framebuffer console then draws no
# text until a program leaves graphics mode, the viewer again, ended by Esc.
after="echo 'realkernel: the console after the viewer' >/dev/tty1; echo VCS1-BEGIN; cat /dev/vcs1; echo; echo VCS1-END; /harness/fbinfo"
after_kill="chvt 2; chvt 1; printf 'AFTER-CHVT: %s\\n' \"\$(/harness/fbinfo | grep vt:)\"; TORUS_KMS=report ./torus-viewer </dev/tty1 >/dev/tty1 2>/dev/ttyS0; $after"

vm() {   # NAME SCENARIO ARCH HARNESS-OPTIONS...
  local name=$1 scenario=$2 arch=$3 dir=$app; shift 3
  [ "$arch" = x86_64 ] || dir=$app-$arch
  "$harness/run-vm.sh" --banner --arch "$arch" "$@" "$out/viewer.sh" "$dir" "$out/$scenario" "$out/runs/$name" \
    >"$out/runs/$name.log" 2>&1
}
echo "==== realkernel: $((7 + 2 * ${#arm[@]})) runs under QEMU side by side"
start=$SECONDS
# drm.debug 0x1 logs every DRM request in kernel.log.
export MODPARAMS="drm debug=0x1"
vm bochs switch.scenario x86_64 --fb bochs --append loglevel=8 --bg "$switch_bg" --post "$after" &
vm bochs-term signal.scenario x86_64 --fb bochs --append loglevel=8 --bg "$(signal_after TERM)" --post "$after" &
vm bochs-kill kill-3.scenario x86_64 --fb bochs --append loglevel=8 --bg "$(signal_after KILL)" --post "$after_kill" &
vm bochs-master text.scenario x86_64 --fb bochs --append console=tty0 --bg "$text_bg" \
  --pre "sleep 1000 </dev/dri/card0 >/dev/null 2>&1 &" --post "$after" &
vm cirrusfb switch.scenario x86_64 --fb cirrusfb --append console=tty0 --bg "$switch_bg" --post "$after" &
# A stop needs a job-control shell: a session leader's own process group is orphaned, and the
# kernel does not stop it.
vm bochs-stop stop.scenario x86_64 --fb bochs --shell --bg "$stop_bg" --post "$after" &
vm cirrusfb-stop stop.scenario x86_64 --fb cirrusfb --shell --bg "$stop_bg" --post "$after" &
for a in "${arm[@]}"; do
  vm "$a" esc-10.scenario "$a" --fb bochs --post "$after" &
  vm "$a-kill" kill-10.scenario "$a" --fb bochs --bg "$(signal_after KILL 20)" --post "$after_kill" &
done
wait
echo "     the runs took $((SECONDS - start)) s"

serial_has() { grep -aqF -- "$2" "$out/runs/$1/serial.log"; }
serial_lacks() { ! grep -aqF -- "$2" "$out/runs/$1/serial.log"; }
size_is() { [ "$(python3 "$harness/lib/pngtool.py" size "$out/runs/$1/$2.png")" = "$3" ]; }
# The console after the end: the boot mode again, with the harness's line written on it after
# the program ended, in the console's grey (170, or 168 from cirrusfb's 6-bit palette), and
# the console in text mode.
console_back() {   # RUN SIZE GREY
  size_is "$1" final "$2" && python3 "$harness/lib/pngtool.py" find "$out/runs/$1/final.png" "$3" "$3" "$3" &&
    serial_has "$1" "FBINFO vt: KDGETMODE KD_TEXT"
}
# VT 1's text after the end holds the line written after the program and no error line.
no_error_line() {   # RUN
  local text
  text=$(sed -n '/^VCS1-BEGIN/,/^VCS1-END/p' "$out/runs/$1/serial.log")
  grep -qF 'realkernel: the console after the viewer' <<<"$text" && ! grep -q 'Error' <<<"$text"
}
# A screendump of another console: its text in the console's grey on black, and nothing else.
console_text() {   # RUN DUMP SIZE
  size_is "$1" "$2" "$3" &&
    python3 "$harness/lib/pngtool.py" colors "$out/runs/$1/$2.png" |
    awk '$2 == 0 && $3 == 0 && $4 == 0 { next }
         $2 == $3 && $3 == $4 && $2 >= 168 && $2 <= 170 { grey += $1; next }
         { print "not a console colour: " $2 " " $3 " " $4; other++ }
         END { exit !(grey > 0 && other == 0) }'
}
same_picture() {   # RUN DUMP [--at X Y]: the screendump shows torus-sim's shot, fps digits aside
  local run=$1 dump=$2; shift 2
  python3 scripts/realkernel_picture.py "$out/runs/$run/$dump.png" "$out/sim/start.png" "$@" --allow 0 176 32 192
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
  [ -z "$6" ] || check_requests "$1" "$1: $5" "$6"
}

killed() {   # RUN WHAT REGEX: a run SIGKILL ended, and what a user does then
  check "$1: SIGKILL ended it" serial_has "$1" "HARNESS: EXIT 137 (killed by signal 9 (SIGKILL))"
  check "$1: it was shown through KMS" size_is "$1" running "640 480"
  [ -z "${3:-}" ] || check_requests "$1" "$1: $2" "$3"
  check "$1: chvt 2 and chvt 1 put the console back in text mode" \
    serial_has "$1" "AFTER-CHVT: FBINFO vt: KDGETMODE KD_TEXT"
  check "$1: the viewer run again and ended by Esc, the console shows its text" console_back "$1" "1280 800" 170
  check "$1: ... on its screen at once" python3 "$harness/lib/pngtool.py" find "$out/runs/$1/after.png" 170 170 170
}

switched() {   # RUN SIZE [PICTURE-OPTIONS...]: chvt 2 and chvt 1 while the picture was up
  local run=$1 size=$2; shift 2
  check "$run: on console 2 the screen shows its text and none of the picture" console_text "$run" away "$size"
  check "$run: back on console 1 the whole picture, in its colours, unmoved by console 2's mouse" \
    same_picture "$run" back "$@"
}

echo "==== realkernel: checks"
check "bochs: the viewer ran and Esc ended it (status 0)" serial_has bochs "HARNESS: EXIT 0 (exited 0)"
check "bochs: shown through KMS in the display's 640 x 480 mode" \
  serial_has bochs "KMS: 640 x 480 on /dev/dri/card0, mode 640x480 at 60 Hz, XRGB8888, scale 1"
check "bochs: the screendump is a 640 x 480 mode" size_is bochs running "640 480"
check "bochs: it shows torus-sim's picture pixel for pixel (the fps digits aside)" same_picture bochs running
switched bochs "1280 800"
check "bochs: after Esc the console is back" console_back bochs "1280 800" 170
check "bochs: the console holds no error line" no_error_line bochs
check_requests bochs \
  "bochs: the master taken, the CRTC put back and the master dropped for console 2, both taken again, given back at the end" \
  '^GET_CAP SET_MASTER .* SETCRTC PAGE_FLIP[ x0-9]* SETCRTC RMFB DESTROY_DUMB RMFB DESTROY_DUMB DROP_MASTER GET_CAP SET_MASTER .* SETCRTC PAGE_FLIP .* SETCRTC .*DROP_MASTER$'
ended_by_signal bochs-term TERM 15 143 \
  "the handler put the CRTC back and dropped the master, nothing else" \
  '^GET_CAP SET_MASTER .* SETCRTC PAGE_FLIP .* SETCRTC DROP_MASTER$'
killed bochs-kill "no request of ours put the CRTC back, the kernel did (then the second run's)" \
  '^GET_CAP .* SETCRTC PAGE_FLIP[ x0-9]* GET_CAP SET_MASTER .* DROP_MASTER$'
check "bochs-master: with the master held elsewhere, no KMS" \
  serial_has bochs-master "KMS not used (another program is the DRM master): 640 x 480 on /dev/fb0, 1280 x 800, scale 1"
check "bochs-master: the fbdev emulation shows the picture centred in the boot mode, no text over it" \
  same_picture bochs-master running --at 320 160 --black-around
check "bochs-master: after Esc the console is back" console_back bochs-master "1280 800" 170
check "cirrusfb: the viewer ran and Esc ended it" serial_has cirrusfb "HARNESS: EXIT 0 (exited 0)"
check "cirrusfb: the native mode, no emulation, no KMS" serial_lacks cirrusfb "KMS"
check "cirrusfb: it shows torus-sim's picture pixel for pixel, no text over it (the fps digits aside, 6-bit palette)" \
  same_picture cirrusfb running --bits 6
switched cirrusfb "640 480" --bits 6
check "cirrusfb: after Esc the console is back" console_back cirrusfb "640 480" 168
for run in bochs-stop:1280x800:170 cirrusfb-stop:640x480:168; do
  IFS=: read -r name size grey <<<"$run"
  check "$name: while stopped the console shows its text in its own mode, and only that" \
    console_text "$name" stopped "${size/x/ }"
  check "$name: continued, the whole picture is back" same_picture "$name" back $([ "$grey" = 168 ] && echo --bits 6)
  check "$name: after Esc the console is back" console_back "$name" "${size/x/ }" "$grey"
done
for a in "${arm[@]}"; do
  check "$a: the viewer ran and Esc ended it (status 0)" serial_has "$a" "HARNESS: EXIT 0 (exited 0)"
  check "$a: shown through KMS in the display's 640 x 480 mode" \
    serial_has "$a" "KMS: 640 x 480 on /dev/dri/card0, mode 640x480 at 60 Hz, XRGB8888, scale 1"
  check "$a: it shows torus-sim's picture pixel for pixel (the fps digits aside)" same_picture "$a" running
  check "$a: after Esc the console is back" console_back "$a" "1280 800" 170
  killed "$a-kill"
done
echo "     screendumps: $out/runs/*/*.png"
echo "realkernel: $checks_passed passed, $checks_failed failed"
[ "$checks_failed" -eq 0 ]
