#!/usr/bin/env bash
# Runs a Windows executable inside the runtime that tools/runtime.sh started.
if [ -z "${SONARWICK_WINE:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-exec: no Sonarwick runtime is running (start the tests with tools/test.sh)" >&2
  exit 127
fi
exec "$SONARWICK_WINE" "$@"
