#!/usr/bin/env bash
# The packages stage: the Debian packages torus-viewer (the programs, their manual pages, the
# built-in texture) and libvtgfx-dev (the run-time for building programs), for this machine's
# architecture and, on an x86-64 PC, for armhf and arm64 through the cross compilers.
# Each architecture is built side by side in build/packages/build-ARCH, for /usr, with
# Debian's hardening flags (dpkg-buildflags) and without the tests, and CPack writes
# build/packages/NAME_VERSION_ARCH.deb, its dependencies computed by dpkg-shlibdeps from that
# architecture's libraries. Then, nothing on this machine changed:
#   contents   each package holds its own files and no other's
#   lintian    no error on any package, and no warning but those kept below
#   apt        apt-get would install each package (simulated)
#   installed  the amd64 packages unpacked into a scratch root, build/packages/root-amd64:
#              every program answers --version and --help, man shows every page, torus-sim
#              plays a script with the installed texture, and each example of the development
#              package builds against it with find_package and with pkg-config, and runs
#   pi         the armhf and arm64 packages' torus-sim (under qemu-user) draws amd64's picture
#
# usage: scripts/packages.sh [--build [ARCH...]]
#   --build  builds the packages only, of the architectures named or all (scripts/realkernel.sh
#            takes torus-viewer from them)
# The last line is "packages: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
root=$PWD
out=$root/build/packages
jobs=${TORUS_JOBS:-$(nproc)}
only_build=false
[ "${1:-}" = --build ] && { only_build=true; shift; }

# Lintian warnings that stay, each "TAG: why". (None so far.)
lintian_kept=()

host_arch=$(dpkg --print-architecture)
arches=("$host_arch")
[ "$host_arch" = amd64 ] && arches+=("${CROSS_TARGETS[@]}")
[ $# -gt 0 ] && arches=("$@")
need_packages "${BASE_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" ||
  { echo "Could not install the packaging tools"; echo "packages: 0 passed, 1 failed"; exit 1; }
if [[ " ${arches[*]} " != " $host_arch " ]]; then
  need_cross_packages || { echo "Could not install the cross compilers"; echo "packages: 0 passed, 1 failed"; exit 1; }
fi
# dpkg-shlibdeps finds each library's package among that architecture's installed ones.
runtime_packages=()
for a in "${arches[@]}"; do runtime_packages+=("libstdc++6:$a" "libgcc-s1:$a"); done
need_packages "${runtime_packages[@]}" || { echo "packages: 0 passed, 1 failed"; exit 1; }

# The packages share the commit's date (changelog, manual pages), whatever day they are made.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

build_arch() {   # ARCH: configures, builds and packs build/packages/build-ARCH
  local arch=$1 dir cppflags toolchain=()
  dir=$out/build-$arch
  rm -f "$out"/*_"$arch".deb
  [ "$arch" = "$host_arch" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch.cmake")
  # Debian's flags less its -g -O2: the optimisation is the build type's, as in the tested builds.
  export DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all
  export DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  mkdir -p "$dir"
  CFLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$dir" -DWERROR=ON -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" "${toolchain[@]}" >"$dir.configure.log" 2>&1 ||
    { tail -20 "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1 ||
    { grep -E -A6 'error:|undefined reference|\*\*\*' "$dir.build.log" | head -60; return 1; }
  rm -rf "$dir/cpack"
  cpack --config "$dir/CPackConfig.cmake" -B "$dir/cpack" >"$dir.cpack.log" 2>&1 ||
    { tail -20 "$dir.cpack.log"; return 1; }
}

start=$SECONDS
echo "==== packages: building ${arches[*]} side by side in $out/build-ARCH"
mkdir -p "$out"
pids=()
for a in "${arches[@]}"; do
  build_arch "$a" >"$out/build-$a.log" 2>&1 &
  pids+=($!)
done
built=true
for i in "${!arches[@]}"; do
  if ! wait "${pids[$i]}"; then
    built=false
    echo "${arches[$i]}: the build failed (logs: $out/build-${arches[$i]}.*log)"
    cat "$out/build-${arches[$i]}.log"
  fi
  mv "$out/build-${arches[$i]}/cpack/"*.deb "$out/" 2>/dev/null
done
$built || { echo "packages: 0 passed, 1 failed"; exit 1; }
version=$(dpkg-deb -f "$out/torus-viewer_"*"_${arches[0]}.deb" Version)
echo "     built in $((SECONDS - start)) s:"
for deb in "$out"/*.deb; do
  printf '     %-36s %5d KiB  Depends: %s\n' "$(basename "$deb")" $(($(stat -c %s "$deb") / 1024)) \
    "$(dpkg-deb -f "$deb" Depends)"
done
$only_build && exit 0

deb() { echo "$out/$1_${version}_$2.deb"; }   # NAME ARCH
programs=(torus-viewer torus-window torus-sim make-texture key-wait)

echo "==== packages: checks"
# Each package holds its own files: torus-viewer exactly the programs, their pages, the texture
# and its documents; libvtgfx-dev the headers, the libraries with the CMake package and the
# pkg-config module in the multiarch folder, and its documents with the examples; none a file
# of the other.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed 's|^\./||' | grep -v '/$' | sort; }
programs_files() {   # ARCH
  local p
  { for p in "${programs[@]}"; do echo "usr/bin/$p"; echo "usr/share/man/man1/$p.1.gz"; done
    echo usr/share/torus-viewer/texture.bmp
    for p in LICENSE README.md changelog.gz copyright; do echo "usr/share/doc/torus-viewer/$p"; done
  } | sort | diff - <(files "$(deb torus-viewer "$1")")
}
development_files() {   # ARCH
  local lib list
  lib=usr/lib/$(dpkg-architecture -a"$1" -qDEB_HOST_MULTIARCH 2>/dev/null)
  list=$(files "$(deb libvtgfx-dev "$1")")
  for f in usr/include/vtgfx/vtgfx.h "$lib/libvtgfx.a" "$lib/libvtgfx-console.a" "$lib/libvtgfx-sim.a" \
           "$lib/cmake/vtgfx/vtgfxConfig.cmake" "$lib/cmake/vtgfx/vtgfxConfigVersion.cmake" \
           "$lib/pkgconfig/vtgfx.pc" usr/share/doc/libvtgfx-dev/reference.md usr/share/doc/libvtgfx-dev/copyright \
           usr/share/doc/libvtgfx-dev/changelog.gz; do
    grep -qx "$f" <<<"$list" || { echo "missing: $f"; return 1; }
  done
  grep -q '^usr/share/doc/libvtgfx-dev/examples/.*/CMakeLists.txt$' <<<"$list" || { echo "no examples"; return 1; }
  ! grep -v -e '^usr/include/vtgfx/' -e "^$lib/" -e '^usr/share/doc/libvtgfx-dev/' <<<"$list"
}
apart() { ! comm -12 <(files "$(deb torus-viewer "$1")") <(files "$(deb libvtgfx-dev "$1")") | grep .; }
for a in "${arches[@]}"; do
  check "$a: torus-viewer holds the five programs, their pages, the texture and its documents" programs_files "$a"
  check "$a: libvtgfx-dev holds the headers, the libraries, the CMake and pkg-config files and the examples" \
    development_files "$a"
  check "$a: no file is in both" apart "$a"
  check "$a: apt-get would install them" apt-get install --simulate --no-install-recommends \
    "$(deb torus-viewer "$a")" "$(deb libvtgfx-dev "$a")"
done

# Lintian: the tags of all six; an error fails, and so does a warning not kept above.
lintian_clean() {
  local report
  report=$(lintian --pedantic --no-tag-display-limit "$out"/*.deb 2>&1 | grep -E '^[EW]: ')
  [ -z "$report" ] || echo "$report"
  ! { grep '^E: ' <<<"$report"
      grep '^W: ' <<<"$report" | grep -v -E -f <(for k in "${lintian_kept[@]}"; do echo ": ${k%%: *}( |$)"; done)
    } | grep -q .
}
check "lintian: no error, and no warning but the ${#lintian_kept[@]} kept" lintian_clean
lintian --pedantic --display-info --no-tag-display-limit "$out"/*.deb 2>/dev/null | grep -E '^[EWIP]: ' |
  sed -E 's/ \[.*//' | sort | uniq -c | sed 's/^/     lintian: /'

# The amd64 packages unpacked into a scratch root, as dpkg would install them.
r=$out/root-$host_arch
rm -rf "$r" "$out/work"
mkdir -p "$r" "$out/work"
for p in torus-viewer libvtgfx-dev; do dpkg-deb -x "$(deb "$p" "$host_arch")" "$r"; done
version_is() { [ "$("$r/usr/bin/$1" --version </dev/null)" = "$1 $version" ]; }
help_says_usage() { "$r/usr/bin/$1" --help </dev/null | grep -qi "^usage: $1 "; }
man_shows() {   # PROGRAM: man finds the installed page by name, and groff warns of nothing
  local text
  text=$(MANPATH=$r/usr/share/man MANPAGER=cat MANWIDTH=80 man --warnings "$1" 2>"$out/work/man.err") &&
    [ ! -s "$out/work/man.err" ] && grep -q "^NAME" <<<"$text" && grep -q "^ *$1 - " <<<"$text" &&
    grep -q "^EXIT STATUS" <<<"$text"
}
for p in "${programs[@]}"; do
  check "installed $p --version says $p $version" version_is "$p"
  check "installed $p --help says its usage" help_says_usage "$p"
  check "man $p shows the installed page" man_shows "$p"
done

# torus-sim from the installed files, with the installed texture: two pictures.
printf '%s\n' "frames 30" "shot start.png" "mouse 60 0" "frames 5" "shot turned.png" >"$out/work/script.txt"
sim_run() {   # ARCH [RUNNER]: the package's torus-sim plays the script into work/ARCH
  local arch=$1 runner=${2:-} rootdir=$out/root-$1
  (cd "$out/work" && $runner "$rootdir/usr/bin/torus-sim" --script script.txt --out "$arch" \
    --texture "$rootdir/usr/share/torus-viewer/texture.bmp" >"$arch.report" 2>&1) &&
    grep -qx "exit status: 0" "$out/work/$arch.report" && [ -s "$out/work/$arch/turned.png" ] ||
    { cat "$out/work/$arch.report"; return 1; }
}
check "installed torus-sim plays a script with /usr/share/torus-viewer/texture.bmp" sim_run "$host_arch"

# Each example of the development package, built as its user builds it: with find_package
# (the scratch root's CMake package, no other) and vtgfx_add_program, and with pkg-config
# (vtgfx, vtgfx-headless). Each console program ends at once on a machine without a
# framebuffer, and each headless one plays the example's script and shows the example's stored
# pictures (tests/examples/example_check.sh, with the tests' png-same).
ran_on_console() {   # PROGRAM: a console program; without a framebuffer it ends at once
  local status=0 text
  [ -w /dev/fb0 ] && return 0
  text=$("$1" </dev/null 2>&1) || status=$?
  [ "$status" -eq 17 ] && grep -q "cannot open /dev/fb0" <<<"$text" || { echo "status $status: $text"; return 1; }
}
same=$root/build/native/tests/png-same
played() {   # HEADLESS-PROGRAM EXAMPLE-FOLDER WORK-DIR
  bash "$root/tests/examples/example_check.sh" "$1" "$2" "$3" "$same"
}
with_find_package() {   # EXAMPLE-FOLDER NAME
  local b=$out/work/find-$2
  cmake -S "$1" -B "$b" -DCMAKE_PREFIX_PATH="$r/usr" >"$b.log" 2>&1 && cmake --build "$b" -j"$jobs" >>"$b.log" 2>&1 ||
    { tail -20 "$b.log"; return 1; }
  grep -q "^vtgfx_DIR:PATH=$r/usr/lib/.*/cmake/vtgfx$" "$b/CMakeCache.txt" || { grep vtgfx_DIR "$b/CMakeCache.txt"; return 1; }
  ran_on_console "$b/$2" && played "$b/$2-headless" "$1" "$b-run"
}
with_pkg_config() {   # EXAMPLE-FOLDER NAME
  local flags module pc
  pc=$(dirname "$(find "$r" -name vtgfx.pc)")
  for module in vtgfx vtgfx-headless; do
    flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs "$module") || return 1
    # shellcheck disable=SC2086
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$out/work/pkg-config-$2-$module" "$1"/*.cpp $flags || return 1
  done
  ran_on_console "$out/work/pkg-config-$2-vtgfx" &&
    played "$out/work/pkg-config-$2-vtgfx-headless" "$1" "$out/work/pkg-config-$2-run"
}
[ -x "$same" ] || cmake --build "$root/build/native" --target png-same >/dev/null 2>&1
examples=$r/usr/share/doc/libvtgfx-dev/examples
for script in $(find "$examples" -mindepth 2 -maxdepth 2 -name '*.script' | sort); do
  dir=$(dirname "$script")
  name=$(basename "$dir")
  [ "$script" = "$dir/$name.script" ] || continue
  check "example $name builds with find_package against the installed package, and plays its script" \
    with_find_package "$dir" "$name"
  check "example $name builds with pkg-config against the installed package, and plays its script" \
    with_pkg_config "$dir" "$name"
done

# The Pi packages: their texture and manual pages are amd64's byte for byte, and their
# torus-sim, run under qemu-user with that architecture's libraries, draws amd64's pictures.
for a in "${arches[@]}"; do
  [ "$a" = "$host_arch" ] && continue
  rm -rf "$out/root-$a"
  dpkg-deb -x "$(deb torus-viewer "$a")" "$out/root-$a"
  check "$a: the package's texture is $host_arch's" \
    cmp "$out/root-$a/usr/share/torus-viewer/texture.bmp" "$r/usr/share/torus-viewer/texture.bmp"
  check "$a: the package's manual pages are $host_arch's" diff -r "$out/root-$a/usr/share/man" "$r/usr/share/man"
  check "$a: the package's torus-sim plays the script" sim_run "$a" "$out/build-$a/run-on-target"
  for shot in start turned; do
    check "$a: its $shot.png shows $host_arch's picture" \
      python3 scripts/realkernel_picture.py "$out/work/$a/$shot.png" "$out/work/$host_arch/$shot.png"
  done
done

echo "     the stage took $((SECONDS - start)) s"
echo "packages: $checks_passed passed, $checks_failed failed"
[ "$checks_failed" -eq 0 ]
