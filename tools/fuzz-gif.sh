#!/usr/bin/env bash
# Fuzzes the GIF image data codec natively with libFuzzer under the address and
# undefined-behaviour sanitizers, seeded with the decoder's test fixtures.
#   tools/fuzz-gif.sh [SECONDS]     default 60; a crash, a case over 1 s or an allocation
#                                   over 1 MiB (the biggest frame is 64 KiB) fails the run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="$top/build/fuzz-gif"
mkdir -p "$out/corpus"
rm -rf "$out/seeds"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top" "$top/tests/gif/GifCodecFuzz.cpp" "$top/gif/GifCodec.cpp" -o "$out/gif-codec-fuzz"
/usr/bin/python3 "$top/tests/gif/gifpeers.py" seeds "$out/seeds"
echo "[fuzz] the GIF codec for $seconds s"
"$out/gif-codec-fuzz" -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=1 -rss_limit_mb=1024 \
  -print_final_stats=1 "$out/corpus" "$out/seeds" 2>"$out/fuzz.log" ||
  { tail -n 60 "$out/fuzz.log" >&2; exit 1; }
grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz.log" || true
