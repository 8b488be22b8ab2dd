# Shared by the top-level scripts: installs what is missing from Debian's packages.

# Libraries our programs link. Native builds install them as they are; the cross builds
# install the same list for each target through Debian multiarch (libpng-dev:armhf ...).
# libsdl2-dev is torus-window's (X11 and Wayland through SDL, with libx11-dev).
TARGET_LIBRARIES=(libpng-dev zlib1g-dev libjpeg-dev libimagequant-dev libgif-dev libsdl2-dev)
# The window tests run torus-window on a private X server and give it input through XTest.
WINDOW_TEST_PACKAGES=(xvfb xdotool)
# alsa-utils: aplay, the real player that a sound test plays a WAV file through into a file.
SOUND_TEST_PACKAGES=(alsa-utils)
# libdrm-dev only for its copy of the kernel's DRM headers (the cross compilers bring their own).
BASE_PACKAGES=(cmake make g++ googletest libgtest-dev libgmock-dev libbenchmark-dev pkg-config
               libdrm-dev "${TARGET_LIBRARIES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${SOUND_TEST_PACKAGES[@]}")
# The benchmarks' OpenGL peer: Mesa's llvmpipe through OSMesa (scripts/bench.sh).
BENCH_PACKAGES=(libosmesa6-dev)
# The Raspberry Pi targets: Debian architecture, cross compiler, emulator.
CROSS_TARGETS=(armhf arm64)
CROSS_PACKAGES=(g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user)
# Every build turns the manual pages into roff with scdoc. The Debian packages
# (scripts/packages.sh): CPack's DEB generator needs file and dpkg-shlibdeps (dpkg-dev);
# lintian checks them, man shows their pages.
BASE_PACKAGES+=(scdoc)
PACKAGING_PACKAGES=(dpkg-dev file lintian man-db)

# check WHAT COMMAND...: one check of a script's stage, passed when the command succeeds; a
# failing one shows the end of its output. The counts are checks_passed and checks_failed.
checks_passed=0
checks_failed=0
check() {
  local what=$1 log
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    checks_passed=$((checks_passed + 1))
    echo "  ok    $what"
  else
    checks_failed=$((checks_failed + 1))
    echo "  FAIL  $what"
    sed 's/^/        /' "$log" | tail -5
  fi
  rm -f "$log"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get, waiting while another apt or dpkg (an unattended upgrade, a second script)
# holds the package database lock.
apt_get() {
  local out status tries=0
  while :; do
    out=$(as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1 </dev/null)
    status=$?
    if [ $status -ne 0 ] && grep -qiE 'could not (get|open) lock|unable to acquire|is another process using it' <<<"$out" &&
       [ $tries -lt 90 ]; then
      [ $tries -eq 0 ] && echo "Waiting for another package manager to finish..."
      tries=$((tries + 1))
      sleep 10
      continue
    fi
    [ $status -ne 0 ] && printf '%s\n' "$out" | tail -20 >&2
    return $status
  done
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_get update -qq || return 1
  apt_get install -y -qq "${missing[@]}" >/dev/null
}

# Cross compilers, qemu-user and, for each target architecture, the libraries above.
need_cross_packages() {
  local arch packages=("${CROSS_PACKAGES[@]}")
  for arch in "${CROSS_TARGETS[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding Debian architecture $arch"
      as_root dpkg --add-architecture "$arch" || return 1
    fi
    for p in "${TARGET_LIBRARIES[@]}"; do packages+=("$p:$arch"); done
  done
  need_packages "${packages[@]}"
}
