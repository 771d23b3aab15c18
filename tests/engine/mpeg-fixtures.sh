#!/bin/sh
# Makes the MPEG tests' files into DIR with lame, twolame and sox, and the peer's
# decodings of them with mpg123 (generic decoder): NAME.raw, and for the tone pair also
# NAME.left.raw, NAME.right.raw and NAME.mono.raw. Deterministic: the same tools give
# the same bytes.
#   mpeg-fixtures.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 440 Hz left, 880 Hz right, at RATE for SECONDS.
tones() { sox -q -n -r "$1" -c 2 -b 16 "$tmp/$1.wav" synth "$2" sine 440 sine 880 vol 0.5; }
mono() { sox -q -n -r "$1" -c 1 -b 16 "$tmp/m$1.wav" synth "$2" sine 1000 vol 0.5; }

tones 44100 1
lame --quiet -b 128 --cbr -m j "$tmp/44100.wav" cbr128.mp3
lame --quiet -V 2 "$tmp/44100.wav" vbr.mp3
lame --quiet -b 128 -m s "$tmp/44100.wav" stereo.mp3
lame --quiet -b 128 -m d "$tmp/44100.wav" dual.mp3
lame --quiet --freeformat -b 160 "$tmp/44100.wav" free.mp3
# MPEG-1, 2 and 2.5 at each of their rates, layer III.
for rate in 32000 48000 16000 22050 24000 8000 11025 12000; do
  tones $rate 0.4
  # lame would resample a low bit rate to a lower rate without being told the rate.
  case $rate in
    11025) khz=11.025 ;; 22050) khz=22.05 ;; *) khz=$((rate / 1000)) ;;
  esac
  lame --quiet -b 32 --resample $khz "$tmp/$rate.wav" "rate$rate.mp3"
done
mono 22050 0.5
lame --quiet -b 32 -m m "$tmp/m22050.wav" mono22050.mp3
# Tags: ID3 v2 in front, ID3 v1.1 at the end; a title of the full 30 characters.
lame --quiet -b 64 --add-id3v2 --tt "Thirty characters in the title" --ta "Artist" --tl "Album" --ty 2024 \
  --tc "A comment" --tn 7 --tg Rock "$tmp/m22050.wav" tagged.mp3
# Layer II.
twolame --quiet -b 192 "$tmp/44100.wav" layer2.mp2

for f in *.mp3 *.mp2; do
  mpg123 -q -s --cpu generic "$f" > "${f%.*}.raw"
done
for mode in left right mono; do
  mpg123 -q -s --cpu generic --$mode cbr128.mp3 > cbr128.$mode.raw
done
# The frames that follow frame 20 of the constant-rate file, for seeks.
mpg123 -q -s --cpu generic -k 20 cbr128.mp3 > cbr128.from20.raw
touch stamp
