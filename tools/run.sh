#!/usr/bin/env bash
# Installs what is missing, builds, and starts Sonarwick under Wine. Uses the machine's
# display and sound server when it has them; otherwise starts Xvfb and a PulseAudio
# null sink for the run and says so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$("$top/tools/arch.sh")
"$top/tools/setup.sh" "$arch"
"$top/tools/build.sh" "$arch"
exe="$top/build/$arch/Sonarwick.exe"
# The program's own prefix: its windows are left to the desktop's window manager.
export SONARWICK_PREFIX="$top/build/$arch/wineprefix-run" SONARWICK_UNMANAGED=0
exec "$top/tools/runtime.sh" "$arch" "$top/build/$arch" --keep-display -- "$top/tools/wine-exec.sh" "$exe"
