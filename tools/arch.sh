#!/usr/bin/env bash
# Prints the Windows architecture that this machine's Wine can run: i686, the
# deliverable, when 32-bit code runs here; otherwise x86_64.
if [ -n "${SONARWICK_ARCH:-}" ]; then echo "$SONARWICK_ARCH"; exit 0; fi
if [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo i686
elif [ -x /lib/i386-linux-gnu/ld-linux.so.2 ] && /lib/i386-linux-gnu/ld-linux.so.2 --help >/dev/null 2>&1; then
  echo i686
else
  echo x86_64
fi
