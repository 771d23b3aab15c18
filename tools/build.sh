#!/usr/bin/env bash
# Configures and builds one architecture: tools/build.sh ARCH [cmake build args...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$1; shift
dir="$top/build/$arch"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch-mingw.cmake" >/dev/null
fi
cmake --build "$dir" "$@"
