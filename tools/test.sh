#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in a private runtime.
#   tools/test.sh [ctest args...]      e.g. tools/test.sh -R Bevel
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$top/tools/arch.sh")
"$top/tools/setup.sh" "$arch"
if [ "$arch" != i686 ]; then
  # This machine cannot run 32-bit code; the 32-bit deliverable must still build.
  echo "[test] this machine runs no 32-bit code: testing the x86_64 build, building the i686 one too"
  "$top/tools/setup.sh" i686
  "$top/tools/build.sh" i686
fi
"$top/tools/build.sh" "$arch"
cd "$top/build/$arch"
# A test gets a second run when its first fails: under load a Wine process start can
# fail before the test itself runs.
"$top/tools/runtime.sh" "$arch" "$top/build/$arch" -- \
  ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2 "$@"
