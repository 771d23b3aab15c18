#!/usr/bin/env python3
"""Completes the program's stored forms for the resource compiler.

    mkforms.py FORMS_DIR SKIN_ARCHIVE OUT_DIR

Each FORMS_DIR/*.dfm is copied to OUT_DIR with its binary values filled in: a line
"Name = @house.skn" becomes the house skin archive as a skin stream (its byte count,
then the bytes), "Name = @buttons.bml" the main window's bitmap list (eight button
strips of three 44x36 cells and the panels' 7x280 tile), both in hexadecimal rows.
"""
import math
import os
import re
import struct
import sys


# ---- Pictures ---------------------------------------------------------------------------
class Picture:
    """A 24-bit picture, rows top to bottom, pixels as (r, g, b)."""

    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.rows = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.rows[y][x] = colour

    def bmp(self):
        stride = (self.width * 3 + 3) & ~3
        pixels = bytearray()
        for row in reversed(self.rows):
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            line += b'\0' * (stride - len(line))
            pixels += line
        header = struct.pack('<IiiHHIIiiII', 40, self.width, self.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        return b'BM' + struct.pack('<IHHI', 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def glyph_shapes(kind):
    """The symbol of a button as polygons in a 44x36 cell (centre 22, 18)."""
    if kind == 'load':
        return [[(12, 22), (22, 11), (32, 22)], [(12, 25), (32, 25), (32, 28), (12, 28)]]
    if kind == 'play':
        return [[(16, 9), (31, 18), (16, 27)]]
    if kind == 'pause':
        return [[(14, 10), (19, 10), (19, 26), (14, 26)], [(25, 10), (30, 10), (30, 26), (25, 26)]]
    if kind == 'stop':
        return [[(14, 10), (30, 10), (30, 26), (14, 26)]]
    if kind == 'rewind':
        return [[(22, 10), (22, 26), (12, 18)], [(32, 10), (32, 26), (22, 18)]]
    if kind == 'forward':
        return [[(12, 10), (12, 26), (22, 18)], [(22, 10), (22, 26), (32, 18)]]
    return []


def button_strip(kind):
    """Three cells: up, pressed, disabled; a raised face with the symbol."""
    pic = Picture(132, 36)
    faces = [((40, 48, 64), (0, 255, 255)), ((24, 30, 40), (0, 200, 90)), ((48, 48, 48), (110, 110, 110))]
    for cell, (face, ink) in enumerate(faces):
        x0 = cell * 44
        pic.fill(x0, 0, x0 + 44, 36, face)
        light, shadow = ((150, 160, 180), (10, 10, 16)) if cell != 1 else ((10, 10, 16), (150, 160, 180))
        for i in range(44):
            pic.put(x0 + i, 0, light)
            pic.put(x0 + i, 35, shadow)
        for j in range(36):
            pic.put(x0, j, light)
            pic.put(x0 + 43, j, shadow)
        dx = 1 if cell == 1 else 0
        if kind == 'rec':
            colour = (230, 30, 30) if cell != 2 else ink
            for y in range(36):
                for x in range(44):
                    if math.hypot(x - 22, y - 18) <= 8:
                        pic.put(x0 + x + dx, y + dx, colour)
        elif kind == 'loop':
            for y in range(36):
                for x in range(44):
                    if 6 <= math.hypot(x - 22, y - 18) <= 9 and not (x > 22 and y < 18 and x - 22 < 6):
                        pic.put(x0 + x + dx, y + dx, ink)
            for x, y in [(28, 7), (28, 8), (28, 9), (29, 8), (27, 8), (28, 10), (27, 9), (26, 8)]:
                pic.put(x0 + x + dx, y + dx, ink)
        else:
            shapes = glyph_shapes(kind)
            for y in range(36):
                for x in range(44):
                    if any(inside_polygon(x + 0.5, y + 0.5, s) for s in shapes):
                        pic.put(x0 + x + dx, y + dx, ink)
    return pic


def tile():
    """The panels' backdrop: a 7x280 vertical blend from slate blue to black."""
    pic = Picture(7, 280)
    for y in range(280):
        t = y / 279
        colour = (int(30 * (1 - t)), int(40 * (1 - t)), int(70 * (1 - t) + 8))
        pic.fill(0, y, 7, y + 1, colour)
    return pic


def bitmap_list(pictures):
    """The list stream, compressed form: each picture's BMP in stored blocks."""
    block = 32781
    data = bytearray(b'ZBMC') + struct.pack('<i', len(pictures))
    for pic in pictures:
        bmp = pic.bmp()
        record = bytearray()
        for i in range(0, len(bmp), block):
            chunk = b'\x80' + bmp[i:i + block]
            record += struct.pack('<i', len(chunk)) + chunk
        data += struct.pack('<i', len(record)) + record
    return bytes(data)


def main_buttons():
    kinds = ['load', 'play', 'pause', 'stop', 'rec', 'rewind', 'forward', 'loop']
    return bitmap_list([button_strip(k) for k in kinds] + [tile()])


# ---- Forms ------------------------------------------------------------------------------
def hex_block(data, indent):
    rows = [indent + '  ' + data[i:i + 32].hex().upper() for i in range(0, len(data), 32)]
    return '{\n' + '\n'.join(rows) + '}'


def main():
    forms, skin, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    with open(skin, 'rb') as f:
        archive = f.read()
    blobs = {'house.skn': struct.pack('<i', len(archive)) + archive, 'buttons.bml': main_buttons()}
    for name in sorted(os.listdir(forms)):
        if not name.endswith('.dfm'):
            continue
        with open(os.path.join(forms, name)) as f:
            text = f.read()

        def expand(m):
            return m.group(1) + m.group(2) + ' = ' + hex_block(blobs[m.group(3)], m.group(1))

        text = re.sub(r'^( *)(\w+) = @([\w.]+)$', expand, text, flags=re.M)
        with open(os.path.join(out, name), 'w', newline='\n') as f:
            f.write(text)


if __name__ == '__main__':
    main()
