#!/usr/bin/env python3
"""Writes the four sample files of the "Decode Demos" menu, each a few seconds of the
sixteen DTMF keys "0123456789*#ABCD" as wave files:

  dtmfverygood.wav        clean keys, 100 ms tone and 100 ms pause, 44100 Hz 16-bit stereo
  dtmffast50ms.wav        clean keys, 50 ms tone and 50 ms pause, 44100 Hz 16-bit stereo
  dtmfbad_normalized.wav  telephone quality: 11025 Hz 16-bit mono, white noise 10 dB
                          below the tones, the high group 4 dB louder, at full scale
  dtmfgood.wav            (the "Very bad quality" item) 8000 Hz 8-bit mono, noise 6 dB
                          below the tones, frequencies 1 % off, the low group 4 dB louder

    mkdtmfdemos.py OUT_FOLDER
"""
import math
import os
import random
import struct
import sys

KEYS = '0123456789*#ABCD'
COLUMNS = [1209, 1336, 1477, 1633]
ROWS = [697, 770, 852, 941]
PAD = '123A456B789C*0#D'


def key_pair(key):
    i = PAD.index(key)
    return ROWS[i // 4], COLUMNS[i % 4]


def keys_signal(rate, tone_ms, pause_ms, low_gain, high_gain, detune=1.0, lead_ms=200):
    """The keys as floats in -1..1 (before noise), with a silent lead and tail."""
    out = [0.0] * int(rate * lead_ms / 1000)
    tone_n, pause_n = int(rate * tone_ms / 1000), int(rate * pause_ms / 1000)
    for key in KEYS:
        low, high = key_pair(key)
        for n in range(tone_n):
            t = n / rate
            out.append(low_gain * math.sin(2 * math.pi * low * detune * t) +
                       high_gain * math.sin(2 * math.pi * high * detune * t))
        out.extend([0.0] * pause_n)
    out.extend([0.0] * int(rate * lead_ms / 1000))
    return out


def add_noise(signal, tone_rms, snr_db, seed):
    rng = random.Random(seed)
    sigma = tone_rms / (10 ** (snr_db / 20))
    return [s + rng.gauss(0.0, sigma) for s in signal]


def write_wave(path, rate, bits, channels, samples):
    data = bytearray()
    for v in samples:
        if bits == 16:
            frame = struct.pack('<h', max(-32768, min(32767, int(round(v * 32767)))))
        else:
            frame = struct.pack('<B', max(0, min(255, int(round(v * 127)) + 128)))
        data += frame * channels
    block = channels * bits // 8
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * block, block, bits))
        f.write(b'data' + struct.pack('<I', len(data)) + data)


def scaled(samples, level):
    peak = max(abs(s) for s in samples)
    return [s * level / peak for s in samples]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    # Clean keys a little below full scale, so that the scan's copy is normalised.
    write_wave(os.path.join(folder, 'dtmfverygood.wav'), 44100, 16, 2,
               scaled(keys_signal(44100, 100, 100, 0.5, 0.5), 0.5))
    write_wave(os.path.join(folder, 'dtmffast50ms.wav'), 44100, 16, 2,
               scaled(keys_signal(44100, 50, 50, 0.5, 0.5), 0.5))
    # Each tone's rms is its amplitude / sqrt 2; the noise is measured against the pair.
    hi4 = 10 ** (4 / 20)
    bad = keys_signal(11025, 100, 100, 0.3, 0.3 * hi4)
    bad = add_noise(bad, math.sqrt((0.3 ** 2 + (0.3 * hi4) ** 2) / 2), 10, 1)
    write_wave(os.path.join(folder, 'dtmfbad_normalized.wav'), 11025, 16, 1, scaled(bad, 1.0))
    lo4 = 10 ** (4 / 20)
    worse = keys_signal(8000, 100, 100, 0.3 * lo4, 0.3, detune=1.01)
    worse = add_noise(worse, math.sqrt(((0.3 * lo4) ** 2 + 0.3 ** 2) / 2), 6, 2)
    write_wave(os.path.join(folder, 'dtmfgood.wav'), 8000, 8, 1, scaled(worse, 0.7))


if __name__ == '__main__':
    main()
