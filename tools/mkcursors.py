#!/usr/bin/env python3
"""Builds 32x32 monochrome .cur files from the ASCII-art cursor definitions.

Each definition NNNN.txt holds '#' comment lines, one line "hotspot X Y" and up to 32
rows of up to 32 characters: '.' clear, '#' black, '-' white, '^' inverted screen.
Usage: mkcursors.py DEFINITION_DIR OUTPUT_DIR
"""
import os
import struct
import sys

SIZE = 32
# pixel -> (AND mask bit, XOR bit)
PIXELS = {'.': (1, 0), '#': (0, 0), '-': (0, 1), '^': (1, 1)}


def parse(path):
    hotspot, rows = None, []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if line.startswith('#') and not rows and hotspot is None:
                continue
            if line.startswith('hotspot'):
                x, y = (int(v) for v in line.split()[1:3])
                hotspot = (x, y)
                continue
            bad = set(line) - set(PIXELS)
            if bad:
                sys.exit(f'{path}:{number}: unknown pixel characters {sorted(bad)}')
            if len(line) > SIZE:
                sys.exit(f'{path}:{number}: row wider than {SIZE}')
            rows.append(line.ljust(SIZE, '.'))
    if hotspot is None:
        sys.exit(f'{path}: no hotspot line')
    if len(rows) > SIZE:
        sys.exit(f'{path}: more than {SIZE} rows')
    if not all(0 <= v < SIZE for v in hotspot):
        sys.exit(f'{path}: hotspot outside the cursor')
    rows += ['.' * SIZE] * (SIZE - len(rows))
    return hotspot, rows


def plane(rows, which):
    data = bytearray()
    for row in reversed(rows):  # bottom-up DIB rows, 4 bytes each
        bits = 0
        for ch in row:
            bits = bits << 1 | PIXELS[ch][which]
        data += struct.pack('>I', bits)
    return bytes(data)


def cursor(hotspot, rows):
    xor, mask = plane(rows, 1), plane(rows, 0)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<II', 0x000000, 0xFFFFFF)
    image = header + palette + xor + mask
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    source, target = sys.argv[1:3]
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        if name.endswith('.txt'):
            hotspot, rows = parse(os.path.join(source, name))
            with open(os.path.join(target, name[:-4] + '.cur'), 'wb') as f:
                f.write(cursor(hotspot, rows))


if __name__ == '__main__':
    main()
