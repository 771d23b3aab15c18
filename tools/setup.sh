#!/usr/bin/env bash
# Installs what building and testing Sonarwick needs on a Debian 12 machine, then
# cross-builds the third-party libraries into the build tree. Idempotent: a second run
# only checks.
#
#   tools/setup.sh [ARCH [bench]]   ARCH: i686 or x86_64 (default: what tools/arch.sh
#                                   says); bench: also the benchmarks' peer libraries
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-$("$top/tools/arch.sh")}
deps="$top/build/deps/$arch"
log() { printf '[setup] %s\n' "$*"; }

packages=(
  cmake ninja-build pkg-config dpkg-dev file
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine32:i386 wine64
  # What 32-bit Wine loads beside wine32's own dependencies: the printer list (CUPS) and
  # the X extensions its display driver uses (XRender draws alpha-blended and
  # anti-aliased output, XFixes follows the clipboard, XRandR and Xinerama describe the
  # monitors, XInput2 the mouse, Xcursor the colour cursors). 64-bit Wine finds the
  # 64-bit ones already, installed for Xvfb and ImageMagick.
  libcups2:i386 libxrender1:i386 libxfixes3:i386 libxrandr2:i386 libxinerama1:i386
  libxi6:i386 libxcursor1:i386 libxcomposite1:i386 libxxf86vm1:i386
  xvfb xauth x11-utils imagemagick
  # A window manager for the one test of a skinned window in a managed, decorated prefix.
  openbox
  pulseaudio pulseaudio-utils sox lame
  # The MPEG tests' fixtures (lame, twolame, sox's MP3 format) and their peer decoder.
  twolame libsox-fmt-mp3 mpg123
  cups-daemon cups-client libcups2 ghostscript
  # The skin packer is built for the build machine; its size check compares with xz.
  googletest python3 g++ xz-utils
  # zlib, the peer of the skin archive's benchmark.
  libz-mingw-w64-dev
  # The GIF codec's peers (they make and decode the tests' files), its benchmark's photo,
  # and clang's libFuzzer with the sanitizers for the native fuzz run of the codec.
  giflib-tools gifsicle netpbm python3-pil imagemagick-6-doc clang libclang-rt-14-dev
  # SpanDSP's DTMF receiver, the peer of the DTMF decoder's tests and benchmark.
  libspandsp-dev
)

need_root() { [ "$(id -u)" = 0 ] || { echo "setup needs root to install packages" >&2; exit 1; }; }

# apt waits for a lock that another apt or dpkg holds instead of failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=1800)

missing_packages() {
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ]
}

install_packages() {
  local missing
  missing_packages || return 0
  need_root
  # Setups that run at once (one per work tree) take turns; the one that waited finds
  # most of its list installed by the other.
  exec 7>/var/lib/apt/sonarwick-setup.lock
  flock 7
  missing_packages || { exec 7>&-; return 0; }
  log "installing: ${missing[*]}"
  local changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386; changed=1
  fi
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >> /etc/apt/sources.list
    fi
    changed=1
  fi
  if [ $changed = 1 ] || [ ! -d /var/lib/apt/lists ] || [ -z "$(ls /var/lib/apt/lists 2>/dev/null | grep -i debian)" ]; then
    "${apt[@]}" update -qq
  fi
  local aptlog; aptlog=$(mktemp)
  { DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" ||
    { "${apt[@]}" update -qq &&
      DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; }
  } >"$aptlog" 2>&1 || { cat "$aptlog" >&2; rm -f "$aptlog"; exit 1; }
  rm -f "$aptlog"
  exec 7>&-
}

# Fetches a Debian source package's upstream tarball and unpacks it once into src/NAME.
fetch_source() {
  local name=$1 src="$top/build/deps/src"
  [ -d "$src/$name" ] && return 0
  mkdir -p "$src"
  log "fetching source package $name"
  # The download may report a missing signature file although the sources arrived.
  (cd "$src" && apt-get source -qq --download-only "$name" >/dev/null 2>&1 || true)
  local orig
  orig=$(ls "$src/${name}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1)
  [ -n "$orig" ] || { echo "source package $name did not arrive" >&2; exit 1; }
  mkdir -p "$src/$name.tmp"
  tar -C "$src/$name.tmp" --strip-components=1 -xf "$orig"
  mv "$src/$name.tmp" "$src/$name"
}

build_libjpeg() {
  [ -f "$deps/lib/libjpeg.a" ] && return 0
  log "building libjpeg-turbo for $arch"
  local b="$top/build/deps/build-$arch/libjpeg"
  rm -rf "$b"; mkdir -p "$b"
  cmake -S "$top/build/deps/src/libjpeg-turbo" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF >"$b.log" 2>&1 || { echo "libjpeg configure failed, see $b.log" >&2; exit 1; }
  cmake --build "$b" >>"$b.log" 2>&1 && cmake --install "$b" >>"$b.log" 2>&1 ||
    { echo "libjpeg build failed, see $b.log" >&2; exit 1; }
}

# libmpg123 as a static library (the dependency test) and as the DLL that ships beside
# ZelMPEG32.DLL (LGPL: users may replace it).
build_mpg123() {
  [ -f "$deps/lib/libmpg123.a" ] && [ -f "$deps/bin/libmpg123-0.dll" ] && return 0
  log "building libmpg123 for $arch"
  local b="$top/build/deps/build-$arch/mpg123"
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$top/build/deps/src/mpg123/configure" --host="$arch-w64-mingw32" \
     CC="$arch-w64-mingw32-gcc-posix" --prefix="$deps" \
     --enable-static --enable-shared --disable-modules --disable-components \
     --enable-libmpg123 --with-cpu=generic_fpu --disable-debug LDFLAGS=-static-libgcc >"$b.log" 2>&1 &&
   make -j"$(nproc)" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) ||
    { echo "libmpg123 build failed, see $b.log" >&2; exit 1; }
}

# FFTW (single precision, SSE2): the peer of the FFT benchmark only; neither the program
# nor the tests use it.
build_fftw() {
  [ -f "$deps/lib/libfftw3f.a" ] && return 0
  log "building fftw3 (float) for $arch"
  local b="$top/build/deps/build-$arch/fftw3"
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$top/build/deps/src/fftw3/configure" --host="$arch-w64-mingw32" \
     CC="$arch-w64-mingw32-gcc-posix" --prefix="$deps" \
     --enable-float --enable-sse2 --with-our-malloc --enable-static --disable-shared \
     --disable-fortran --disable-threads --disable-doc >"$b.log" 2>&1 &&
   make -j"$(nproc)" >>"$b.log" 2>&1 && make install >>"$b.log" 2>&1) ||
    { echo "fftw3 build failed, see $b.log" >&2; exit 1; }
}

# giflib: the peer of the GIF codec's benchmark only, compiled as the program is (-O2).
build_giflib() {
  [ -f "$deps/lib/libgif.a" ] && return 0
  log "building giflib for $arch"
  local b="$top/build/deps/build-$arch/giflib" src="$top/build/deps/src/giflib" f
  rm -rf "$b"; mkdir -p "$b" "$deps/lib" "$deps/include"
  for f in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
    "$arch-w64-mingw32-gcc-posix" -O2 -g -DNDEBUG -c "$src/$f.c" -o "$b/$f.o" 2>>"$b.log" ||
      { echo "giflib build failed, see $b.log" >&2; exit 1; }
  done
  "$arch-w64-mingw32-ar" rcs "$deps/lib/libgif.a" "$b"/*.o
  cp "$src/gif_lib.h" "$deps/include/"
}

install_packages
fetch_source libjpeg-turbo
fetch_source mpg123
build_libjpeg
build_mpg123
if [ "${2:-}" = bench ]; then
  fetch_source fftw3
  build_fftw
  fetch_source giflib
  build_giflib
fi
log "ready for $arch"
