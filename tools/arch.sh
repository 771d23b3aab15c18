#!/usr/bin/env bash
# Prints the Windows architecture that the tests, the benchmarks and the program run on
# here: i686, the deliverable, when this machine's kernel runs 32-bit code; otherwise
# x86_64. SONARWICK_ARCH=i686|x86_64 overrides the choice.
#
# The kernel itself is asked, by executing a 96-byte i386 program that exits with 42,
# so the answer is right before anything is installed. A kernel without 32-bit support
# (or with it switched off at boot) refuses it with "Exec format error".
set -u
if [ -n "${SONARWICK_ARCH:-}" ]; then echo "$SONARWICK_ARCH"; exit 0; fi

runs_i386() {
  local top dir rc
  top=$(cd "$(dirname "$0")/.." && pwd)
  mkdir -p "$top/build" 2>/dev/null
  # In the build tree rather than /tmp, which may be mounted noexec.
  dir=$(mktemp -d -p "$top/build" 2>/dev/null || mktemp -d) || return 1
  # ELF header, one loadable segment at 0x08048000, then:
  #   mov eax, 1 (exit); mov ebx, 42; int 0x80
  printf '%b' '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
    '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' \
    '\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00' \
    '\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$dir/probe"
  chmod +x "$dir/probe"
  ("$dir/probe") 2>/dev/null
  rc=$?
  rm -rf "$dir"
  [ $rc = 42 ]
}

# An installed 32-bit Wine that starts settles it as well (a build tree on a noexec
# mount cannot host the probe).
if runs_i386 || { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }; then
  echo i686
else
  echo x86_64
fi
