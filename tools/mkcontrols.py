#!/usr/bin/env python3
"""Draws the controls' bitmaps from segment tables and writes them with their .rc script.

- "LCD_<size>" (11 cells: blank, 0..9) and "LCDS_<size>" (4 cells: blank, period,
  colon, minus) for the 13 LED sizes, and "LCD_MODE" (4 cells of 27 x 11: blank, mono,
  stereo, multichannel): white is a lit segment, silver (192, 192, 192) an unlit one,
  black the background; nothing else.
- The spin buttons' arrow strips "ZelSPINUPV", "ZelSPINDOWNV" (cells 19 x 13) and
  "ZelSPINUPH", "ZelSPINDOWNH" (cells 13 x 19), three cells each (normal, disabled,
  pressed), the colour button's 5 x 5 arrow "BM_CLRBTNDOWN" and the wave dialogs'
  32 x 32 default picture "BMP_WAVE" (a page with a waveform); their bottom-left pixel
  is the olive background, the transparent key.
- The LED label's dot-matrix fonts "FONT_11X13" (693 x 28), "FONT_16X20" (1008 x 42)
  and "FONT_11X13_BOLD" (694 x 28): two rows of 63 cells, white lit dots, silver unlit
  dots on black; the umlauts, sharp s and plus-minus at 135, 137, 140, 149 and 150.
Usage: mkcontrols.py OUTPUT_DIR
"""
import os
import struct
import sys

WHITE, SILVER, BLACK = (255, 255, 255), (192, 192, 192), (0, 0, 0)
OLIVE, GREY = (128, 128, 0), (128, 128, 128)

# suffix: cell width, cell height
LED_SIZES = {
    '06X07': (4, 7), '07X11': (5, 9), '08X13': (7, 13), '11X19': (9, 19),
    '13X20': (11, 20), '13X21': (11, 21), '15X24': (13, 24), '15X25': (13, 25),
    '17X29': (15, 29), '18X25': (15, 23), '19X33': (17, 33), '21X37': (19, 37),
    '23X41': (21, 41),
}

# Lit segments of the digits 0..9 (a top, b upper right, c lower right, d bottom,
# e lower left, f upper left, g middle).
DIGIT_SEGMENTS = ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg', 'acdefg', 'abc',
                  'abcdefg', 'abcdfg']
# Lit marks of the sign cells; the seven segments stay unlit behind them.
SIGN_MARKS = [set(), {'dot'}, {'colon'}, {'g'}]


class Image:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [fill] * (w * h)

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def box(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.put(ox + x, oy + y, other.px[y * other.w + x])

    def bmp(self):
        stride = (self.w * 3 + 3) & ~3
        rows = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                r, g, b = self.px[y * self.w + x]
                row += bytes((b, g, r))
            rows += row + bytes(stride - len(row))
        header = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        return struct.pack('<2sIHHI', b'BM', 14 + 40 + len(rows), 0, 0, 54) + header + bytes(rows)


def strip(cells):
    out = Image(cells[0].w * len(cells), cells[0].h, BLACK)
    for i, cell in enumerate(cells):
        out.blit(cell, i * cell.w, 0)
    return out


def segment_boxes(w, h):
    """The rectangles of the seven segments and the dots in a w x h cell."""
    mx = 0 if w < 7 else 1
    my = 0 if h < 11 else 1
    x0, x1, y0, y1 = mx, w - 1 - mx, my, h - 1 - my
    t = max(1, (x1 - x0 + 1) // 5)
    gm = (y0 + y1) // 2
    g0, g1 = gm - (t - 1) // 2, gm + t // 2
    inner0, inner1 = x0 + t, max(x0 + t, x1 - t)
    dot = max(1, t)
    cx = (x0 + x1) // 2 - (dot - 1) // 2
    return {
        'a': (inner0, y0, inner1, y0 + t - 1),
        'g': (inner0, g0, inner1, g1),
        'd': (inner0, y1 - t + 1, inner1, y1),
        'f': (x0, y0 + t, x0 + t - 1, g0 - 1),
        'b': (x1 - t + 1, y0 + t, x1, g0 - 1),
        'e': (x0, g1 + 1, x0 + t - 1, y1 - t),
        'c': (x1 - t + 1, g1 + 1, x1, y1 - t),
        'dot': [(cx, y1 - dot + 1, cx + dot - 1, y1)],
        'colon': [(cx, (y0 + g0) // 2, cx + dot - 1, (y0 + g0) // 2 + dot - 1),
                  (cx, (g1 + y1) // 2, cx + dot - 1, (g1 + y1) // 2 + dot - 1)],
    }


def led_cell(w, h, lit, dots=()):
    cell = Image(w, h, BLACK)
    boxes = segment_boxes(w, h)
    for s in 'abcdefg':
        cell.box(*boxes[s], WHITE if s in lit else SILVER)
    for mark in dots:
        for b in boxes[mark]:
            cell.box(*b, WHITE)
    return cell


def led_strips(w, h):
    digits = [led_cell(w, h, '')] + [led_cell(w, h, segs) for segs in DIGIT_SEGMENTS]
    signs = []
    for marks in SIGN_MARKS:
        lit = 'g' if 'g' in marks else ''
        signs.append(led_cell(w, h, lit, [m for m in marks if m != 'g']))
    return strip(digits), strip(signs)


# The mode cells: four channel blocks, lit as the table says.
MODE_LIT = [(), (1,), (0, 2), (0, 1, 2, 3)]


def mode_strip():
    cells = []
    for lit in MODE_LIT:
        cell = Image(27, 11, BLACK)
        for i in range(4):
            x = 2 + i * 6
            cell.box(x, 2, x + 4, 8, WHITE if i in lit else SILVER)
        cells.append(cell)
    return strip(cells)


def arrow(w, h, direction, colour, shift=0, shadow=None):
    """An arrow triangle on olive; direction 'up', 'down', 'left' or 'right'."""
    cell = Image(w, h, OLIVE)
    vertical = direction in ('up', 'down')
    rows = max(1, (min(w, h) + 1) // 3)  # the triangle's depth
    cx, cy = (w - 1) // 2, (h - 1) // 2

    def draw(dx, dy, c):
        for k in range(rows):
            half = k
            if vertical:
                y = cy - rows // 2 + (k if direction == 'up' else rows - 1 - k)
                for x in range(cx - half, cx + half + 1):
                    cell.put(x + dx, y + dy, c)
            else:
                x = cx - rows // 2 + (k if direction == 'left' else rows - 1 - k)
                for y in range(cy - half, cy + half + 1):
                    cell.put(x + dx, y + dy, c)
    if shadow:
        draw(1, 1, shadow)
    draw(shift, shift, colour)
    return cell


def spin_strip(w, h, direction):
    return strip([arrow(w, h, direction, BLACK), arrow(w, h, direction, GREY, shadow=WHITE),
                  arrow(w, h, direction, BLACK, shift=1)])


def drop_arrow():
    cell = Image(5, 5, OLIVE)
    for k, (x0, x1) in enumerate([(0, 4), (1, 3), (2, 2)]):
        cell.box(x0, 1 + k, x1, 1 + k, BLACK)
    return cell


def wave_picture():
    import math
    cell = Image(32, 32, OLIVE)
    page, fold = (255, 255, 255), (192, 192, 192)
    cell.box(5, 1, 26, 30, BLACK)
    cell.box(6, 2, 25, 29, page)
    for k in range(6):  # the dog-ear at the top right
        cell.box(22 + k, 1 + k, 26, 1 + k, OLIVE)
        cell.put(21 + k, 1 + k, BLACK)
        cell.box(22, 1 + k, 20 + k, 1 + k, fold)
    cell.box(21, 1, 21, 6, BLACK)
    cell.box(21, 6, 26, 6, BLACK)
    green = (0, 128, 0)
    last = None
    for x in range(7, 25):
        y = 16 - round(9 * math.sin((x - 7) * 2 * math.pi / 9) * (1 - (x - 7) / 24))
        cell.put(x, y, green)
        if last is not None:
            for yy in range(min(last, y), max(last, y) + 1):
                cell.put(x, yy, green)
        last = y
    return cell


# The LED fonts' glyphs, 5 x 7 dots: five column bytes each, bit 0 the top row.
# Codes 32..126 in order, then the specials the label maps to (the rest stay blank).
FONT_5X7 = bytes.fromhex(
    '0000000000' '00005f0000' '0007000700' '147f147f14' '242a7f2a12' '2313086462'
    '3649552250' '0005030000' '001c224100' '0041221c00' '14083e0814' '08083e0808'
    '0050300000' '0808080808' '0060600000' '2010080402' '3e5149453e' '00427f4000'
    '4261514946' '2141454b31' '1814127f10' '2745454539' '3c4a494930' '0171090503'
    '3649494936' '064949291e' '0036360000' '0056360000' '0814224100' '1414141414'
    '0041221408' '0201510906' '3249794136' '7e1111117e' '7f49494936' '3e41414122'
    '7f4141221c' '7f49494941' '7f09090901' '3e4149497a' '7f0808087f' '00417f4100'
    '2040413f01' '7f08142241' '7f40404040' '7f020c027f' '7f0408107f' '3e4141413e'
    '7f09090906' '3e4151215e' '7f09192946' '4649494931' '01017f0101' '3f4040403f'
    '1f2040201f' '3f4038403f' '6314081463' '0708700807' '6151494543' '007f414100'
    '0204081020' '0041417f00' '0402010204' '4040404040' '0001020400' '2054545478'
    '7f48444438' '3844444420' '384444487f' '3854545418' '087e090102' '0c5252523e'
    '7f08040478' '00447d4000' '2040443d00' '7f10284400' '00417f4000' '7c04180478'
    '7c08040478' '3844444438' '7c14141408' '081414187c' '7c08040408' '4854545420'
    '043f444020' '3c4040207c' '1c2040201c' '3c4030403c' '4428102844' '0c5050503c'
    '4464544c44' '0008364100' '00007f0000' '0041360800' '1008081008')
FONT_SPECIALS = {135: '7c1312137c', 137: '3c4140413c', 140: '3845444538',
                 149: '7e01495620', 150: '44445f4444'}


def glyph_columns(code):
    if 32 <= code <= 126:
        i = (code - 32) * 5
        return FONT_5X7[i:i + 5]
    if code in FONT_SPECIALS:
        return bytes.fromhex(FONT_SPECIALS[code])
    return bytes(5)


def led_font(cw, ch, dot, pitch, x0, bold, width):
    """Two rows of 63 cells (codes 32..94, then 95..157) two pixels apart; a lit dot is
    white, an unlit one silver, the rest black."""
    img = Image(width, 2 * ch + 2, BLACK)
    for code in range(32, 158):
        row, col = divmod(code - 32, 63)
        ox, oy = col * cw, row * (ch + 2)
        cols = glyph_columns(code)
        for gx in range(5):
            for gy in range(7):
                lit = bool(cols[gx] >> gy & 1)
                x, y = ox + x0 + gx * pitch, oy + gy * pitch
                img.box(x, y, x + dot - 1 + (1 if bold and lit else 0), y + dot - 1,
                        WHITE if lit else SILVER)
    return img


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = {}
    for suffix, (w, h) in LED_SIZES.items():
        images['LCD_' + suffix], images['LCDS_' + suffix] = led_strips(w, h)
    images['LCD_MODE'] = mode_strip()
    images['ZelSPINUPV'] = spin_strip(19, 13, 'up')
    images['ZelSPINDOWNV'] = spin_strip(19, 13, 'down')
    images['ZelSPINUPH'] = spin_strip(13, 19, 'right')
    images['ZelSPINDOWNH'] = spin_strip(13, 19, 'left')
    images['BM_CLRBTNDOWN'] = drop_arrow()
    images['BMP_WAVE'] = wave_picture()
    images['FONT_11X13'] = led_font(11, 13, 1, 2, 1, False, 693)
    images['FONT_16X20'] = led_font(16, 20, 2, 3, 1, False, 1008)
    images['FONT_11X13_BOLD'] = led_font(11, 13, 1, 2, 1, True, 694)
    lines = ['// The controls\' bitmaps, drawn by tools/mkcontrols.py.']
    for name, image in images.items():
        file = name.lower() + '.bmp'
        data = image.bmp()
        path = os.path.join(out, file)
        # Unchanged files keep their time, so the resource script is not rebuilt.
        if not os.path.exists(path) or open(path, 'rb').read() != data:
            with open(path, 'wb') as f:
                f.write(data)
        lines.append(f'{name} BITMAP "{file}"')
    script = '\n'.join(lines) + '\n'
    path = os.path.join(out, 'controls_bitmaps.rc')
    if not os.path.exists(path) or open(path).read() != script:
        with open(path, 'w') as f:
            f.write(script)


if __name__ == '__main__':
    main()
