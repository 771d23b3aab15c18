#!/usr/bin/env python3
"""Draws the program's skins and its skin resources, and packs the skins.

  mkskins.py SKINPACK OUTPUT_DIR

Writes, under OUTPUT_DIR:
  house/      the program's own skin: skin.ini and its 24-bit BMPs, packed to house.skn
  probe*/     the probe skin and its variants (test fixtures), packed to probe*.skn:
              every frame of every image is one flat colour that names the element
              and the frame, R = 5 * element, G = 10 * frame, B = 0x5A, with a 2 x 2
              fuchsia hole at the top left of every frame of at least 8 x 8 pixels;
              the variants are the base INI with the overrides of VARIANTS
  probe_skin.h  the probe's element numbers for the tests
  resources/  chrometmenu.bmp, track.bmp, trackvert.bmp, sonarwick.ico

Images hold their frames side by side unless the table says stacked.
"""
import os
import struct
import subprocess
import sys

FUCHSIA = (255, 0, 255)


# ---- Pictures


class Image:
    def __init__(self, w, h, fill=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(c)

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, self.h)):
            for x in range(max(x0, 0), min(x1, self.w)):
                self.px[y * self.w + x] = list(c)

    def frame_rect(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

    def vgrad(self, x0, y0, x1, y1, c0, c1):
        n = max(y1 - y0 - 1, 1)
        for y in range(y0, y1):
            self.rect(x0, y, x1, y + 1, mix(c0, c1, (y - y0) / n))

    def hgrad(self, x0, y0, x1, y1, c0, c1):
        n = max(x1 - x0 - 1, 1)
        for x in range(x0, x1):
            self.rect(x, y0, x + 1, y1, mix(c0, c1, (x - x0) / n))

    def round_corners(self, x0, y0, x1, y1, c=FUCHSIA, top=True, bottom=True):
        pts = []
        if top:
            pts += [(x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x1 - 1, y0), (x1 - 2, y0), (x1 - 1, y0 + 1)]
        if bottom:
            pts += [(x0, y1 - 1), (x0 + 1, y1 - 1), (x0, y1 - 2), (x1 - 1, y1 - 1), (x1 - 2, y1 - 1), (x1 - 1, y1 - 2)]
        for x, y in pts:
            self.set(x, y, c)

    def glyph(self, x0, y0, rows, c):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == '#':
                    self.set(x0 + x, y0 + y, c)

    def glyph_centred(self, rows, c, dx=0, dy=0):
        gw, gh = max(len(r) for r in rows), len(rows)
        self.glyph((self.w - gw) // 2 + dx, (self.h - gh) // 2 + dy, rows, c)

    def blit(self, img, x0, y0):
        for y in range(img.h):
            for x in range(img.w):
                self.set(x0 + x, y0 + y, img.get(x, y))

    def mirrored(self):
        out = Image(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                out.set(self.w - 1 - x, y, self.get(x, y))
        return out

    def bmp(self):
        stride = (self.w * 3 + 3) & ~3
        rows = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                r, g, b = self.px[y * self.w + x]
                row += bytes((b, g, r))
            row += bytes(stride - len(row))
            rows += row
        header = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
        return struct.pack('<2sIHHI', b'BM', 14 + 40 + len(rows), 0, 0, 54) + header + bytes(rows)


def mix(c0, c1, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


def strip(frames, stacked=False):
    w, h = frames[0].w, frames[0].h
    out = Image(w, h * len(frames)) if stacked else Image(w * len(frames), h)
    for i, f in enumerate(frames):
        out.blit(f, 0 if stacked else i * w, i * h if stacked else 0)
    return out


# ---- The house skin's look

FACE = (226, 230, 236)
LIGHT = (244, 246, 249)
WHITE = (255, 255, 255)
SHADOW = (160, 168, 180)
DARK = (98, 106, 120)
TEXT = (24, 28, 36)
ACCENT = (58, 110, 180)
ACCENT_DARK = (36, 74, 130)
ACCENT_LIGHT = (196, 216, 240)
CAP_ACTIVE = ((72, 114, 170), (42, 78, 130))
CAP_INACTIVE = ((156, 164, 176), (128, 136, 150))
MENU_BG = (250, 251, 252)
CLOSE_HOT = (200, 64, 52)

CAPTION = 26   # the top border: caption height
SIDE = 4       # the side and bottom borders
SCROLL = 17    # as thick as the system's scroll bar

GLYPHS = {
    'close': ["#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"],
    'max': ["#######", "#######", "#.....#", "#.....#", "#.....#", "#.....#", "#######"],
    'restore': ["..#####", "..#...#", "#####.#", "#...#.#", "#...###", "#...#..", "#####.."],
    'min': [".......", ".......", ".......", ".......", ".......", "#######", "#######"],
    'left': ["...#", "..##", ".###", "####", ".###", "..##", "...#"],
    'right': ["#...", "##..", "###.", "####", "###.", "##..", "#..."],
    'up': ["...#...", "..###..", ".#####.", "#######"],
    'down': ["#######", ".#####.", "..###..", "...#..."],
    'check': ["......#", ".....##", "#...##.", "##.##..", ".###...", "..#...."],
    'mixed': ["#####", "#####", "#####", "#####", "#####"],
    'grip_h': ["#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    'grip_v': ["#####", ".....", "#####", ".....", "#####"],
    'sizegrip': [".......#", "........", ".....#.#", "........", "...#.#.#", "........", ".#.#.#.#"],
}


def caption_side(w, h, active, outer_left=True):
    """The part of a side border beside the caption, then the border below it."""
    img = Image(w, h, FACE)
    c0, c1 = CAP_ACTIVE if active else CAP_INACTIVE
    img.vgrad(0, 0, w, CAPTION, c0, c1)
    img.rect(0, CAPTION, w, h, FACE)
    edge = ACCENT_DARK if active else DARK
    cols = [edge, LIGHT, FACE, SHADOW]
    for i, c in enumerate(cols):
        img.rect(i, CAPTION, i + 1, h, c)
    img.rect(0, 0, 1, h, edge)
    img.set(0, 0, FUCHSIA)
    img.set(1, 0, FUCHSIA)
    img.set(0, 1, FUCHSIA)
    return img if outer_left else img.mirrored()


def house_images():
    im = {}
    # Borders: sides run the window's whole height, holding the caption's corners.
    side_h = CAPTION + 20 + SIDE
    im['left.bmp'] = strip([caption_side(SIDE, side_h, a) for a in (True, False)])
    im['right.bmp'] = strip([caption_side(SIDE, side_h, a, False) for a in (True, False)])
    tops = []
    for active in (True, False):
        t = Image(120, CAPTION)
        c0, c1 = CAP_ACTIVE if active else CAP_INACTIVE
        t.vgrad(0, 0, 120, CAPTION, c0, c1)
        t.rect(0, 0, 120, 1, mix(c0, WHITE, 0.35))
        t.rect(0, CAPTION - 1, 120, CAPTION, ACCENT_DARK if active else DARK)
        tops.append(t)
    im['top.bmp'] = strip(tops, stacked=True)
    bottoms = []
    for active in (True, False):
        b = Image(40, SIDE, FACE)
        b.rect(0, 0, 40, 1, SHADOW)
        b.rect(0, 1, 40, 2, FACE)
        b.rect(0, 2, 40, 3, LIGHT)
        b.rect(0, 3, 40, 4, ACCENT_DARK if active else DARK)
        bottoms.append(b)
    im['bottom.bmp'] = strip(bottoms, stacked=True)
    backs = []
    for active in (True, False):
        t = Image(40, 20, FUCHSIA)
        c0, c1 = CAP_ACTIVE if active else CAP_INACTIVE
        t.vgrad(0, 0, 40, 20, mix(c0, (0, 0, 0), 0.12), mix(c1, (0, 0, 0), 0.12))
        t.round_corners(0, 0, 40, 20)
        backs.append(t)
    im['textback.bmp'] = strip(backs, stacked=True)
    bars = []
    for active in (True, False):
        m = Image(40, 19)
        m.vgrad(0, 0, 40, 19, LIGHT, FACE if active else mix(FACE, SHADOW, 0.3))
        m.rect(0, 18, 40, 19, SHADOW)
        bars.append(m)
    im['menubar.bmp'] = strip(bars, stacked=True)

    # Caption buttons: normal, pressed, hot, inactive.
    def caption_button(glyph, hot_colour):
        frames = []
        for state in ('normal', 'pressed', 'hot', 'inactive'):
            f = Image(16, 16, FUCHSIA)
            bg = {'normal': mix(CAP_ACTIVE[0], WHITE, 0.15), 'pressed': CAP_ACTIVE[1],
                  'hot': hot_colour, 'inactive': CAP_INACTIVE[0]}[state]
            f.rect(0, 0, 16, 16, bg)
            f.frame_rect(0, 0, 16, 16, mix(bg, (0, 0, 0), 0.25))
            f.round_corners(0, 0, 16, 16)
            f.glyph_centred(GLYPHS[glyph], WHITE if state != 'inactive' else LIGHT, dy=1 if state == 'pressed' else 0)
            frames.append(f)
        return strip(frames)
    im['btnclose.bmp'] = caption_button('close', CLOSE_HOT)
    im['btnmax.bmp'] = caption_button('max', ACCENT)
    im['btnrestore.bmp'] = caption_button('restore', ACCENT)
    im['btnmin.bmp'] = caption_button('min', ACCENT)
    mdi = []
    for glyph in ('min', 'restore', 'close'):
        for state in range(4):
            f = Image(16, 14, FACE)
            f.frame_rect(0, 0, 16, 14, SHADOW if state != 1 else DARK)
            if state == 2:
                f.rect(1, 1, 15, 13, ACCENT_LIGHT)
            f.glyph_centred(GLYPHS[glyph], TEXT if state != 3 else SHADOW)
            mdi.append(f)
    im['mdicontrols.bmp'] = strip(mdi)

    # Push buttons: normal, pressed, disabled, hot, focused.
    frames = []
    for state in ('normal', 'pressed', 'disabled', 'hot', 'focused'):
        f = Image(24, 22, FUCHSIA)
        top, bottom = {'normal': (WHITE, FACE), 'pressed': (mix(FACE, SHADOW, 0.4), LIGHT),
                       'disabled': (FACE, FACE), 'hot': (WHITE, ACCENT_LIGHT),
                       'focused': (WHITE, FACE)}[state]
        f.vgrad(0, 0, 24, 22, top, bottom)
        border = {'disabled': SHADOW, 'focused': ACCENT, 'hot': ACCENT}.get(state, DARK)
        f.frame_rect(0, 0, 24, 22, border)
        if state == 'focused':
            f.frame_rect(1, 1, 23, 21, ACCENT_LIGHT)
        f.round_corners(0, 0, 24, 22)
        frames.append(f)
    im['button.bmp'] = strip(frames)

    def box(kind, mark, state):
        f = Image(13, 13, FUCHSIA if kind == 'radio' else WHITE)
        fill = {'normal': WHITE, 'pressed': FACE, 'hot': ACCENT_LIGHT, 'disabled': FACE}[state]
        edge = {'hot': ACCENT, 'disabled': SHADOW}.get(state, DARK)
        ink = SHADOW if state == 'disabled' else ACCENT_DARK
        if kind == 'check':
            f.rect(0, 0, 13, 13, fill)
            f.frame_rect(0, 0, 13, 13, edge)
            if mark == 'checked':
                f.glyph(3, 3, GLYPHS['check'], ink)
            elif mark == 'mixed':
                f.glyph(4, 4, GLYPHS['mixed'], ink)
        else:
            for y in range(13):
                for x in range(13):
                    d = ((x - 6) ** 2 + (y - 6) ** 2) ** 0.5
                    if d <= 5.2:
                        f.set(x, y, fill)
                    elif d <= 6.4:
                        f.set(x, y, edge)
                    if mark == 'checked' and d <= 2.3:
                        f.set(x, y, ink)
        return f
    states = ('normal', 'pressed', 'hot', 'disabled')
    im['check.bmp'] = strip([box('check', m, s) for m in ('unchecked', 'checked', 'mixed') for s in states])
    im['radio.bmp'] = strip([box('radio', m, s) for m in ('unchecked', 'checked') for s in states])

    # Menus: item, separator, (item), selected, (item).
    items = []
    for kind in ('item', 'separator', 'item', 'selected', 'item'):
        f = Image(30, 20, MENU_BG)
        if kind == 'separator':
            f.rect(2, 9, 28, 10, SHADOW)
            f.rect(2, 10, 28, 11, WHITE)
        elif kind == 'selected':
            f.rect(1, 1, 29, 19, ACCENT_LIGHT)
            f.frame_rect(1, 1, 29, 19, ACCENT)
        items.append(f)
    im['menuitem.bmp'] = strip(items)
    bg = Image(30, 30, MENU_BG)
    bg.frame_rect(0, 0, 30, 30, DARK)
    bg.frame_rect(1, 1, 29, 29, WHITE)
    bg.frame_rect(2, 2, 28, 28, MENU_BG)
    im['menubg.bmp'] = bg

    # Tabs: normal, selected, and three more states drawn as normal; the pane.
    tabs = []
    for kind in ('normal', 'selected', 'normal', 'hot', 'normal'):
        f = Image(30, 22, FUCHSIA)
        top, bottom = {'normal': (LIGHT, FACE), 'selected': (WHITE, LIGHT), 'hot': (WHITE, ACCENT_LIGHT)}[kind]
        f.vgrad(0, 0, 30, 22, top, bottom)
        f.rect(0, 0, 1, 22, SHADOW)
        f.rect(29, 0, 30, 22, SHADOW)
        f.rect(0, 0, 30, 1, ACCENT if kind == 'selected' else SHADOW)
        if kind == 'selected':
            f.rect(1, 1, 29, 2, ACCENT)
        f.round_corners(0, 0, 30, 22, bottom=False)
        tabs.append(f)
    im['tabs.bmp'] = strip(tabs)
    pane = Image(30, 30, LIGHT)
    pane.frame_rect(0, 0, 30, 30, SHADOW)
    pane.frame_rect(1, 1, 29, 29, WHITE)
    im['tabpane.bmp'] = pane
    im['tabpage.bmp'] = pane

    # Combo boxes: the button (normal, pressed, disabled, hot) and the sunken edit frame;
    # the arrow glyphs and the size grip.
    combo, edge = [], []
    for state in ('normal', 'pressed', 'disabled', 'hot'):
        b = Image(SCROLL + 2, 21, WHITE)
        top, bottom = {'normal': (WHITE, FACE), 'pressed': (FACE, LIGHT), 'disabled': (FACE, FACE),
                       'hot': (WHITE, ACCENT_LIGHT)}[state]
        b.vgrad(1, 1, SCROLL + 1, 20, top, bottom)
        b.rect(0, 0, 1, 21, SHADOW)
        b.frame_rect(0, 0, SCROLL + 2, 21, ACCENT if state == 'hot' else SHADOW)
        combo.append(b)
        e = Image(50, 21, WHITE if state != 'disabled' else FACE)
        e.frame_rect(0, 0, 50, 21, ACCENT if state in ('hot', 'pressed') else SHADOW)
        edge.append(e)
    im['combobutton.bmp'] = strip(combo)
    im['sunkedge.bmp'] = strip(edge)
    extras = []
    for state in ('normal', 'pressed', 'disabled', 'hot', 'grip'):
        f = Image(9, 9, FUCHSIA)
        if state == 'grip':
            f.glyph(1, 1, GLYPHS['sizegrip'], SHADOW)
        else:
            ink = {'normal': TEXT, 'pressed': ACCENT_DARK, 'disabled': SHADOW, 'hot': ACCENT}[state]
            f.glyph(1, 3, GLYPHS['down'], ink)
        extras.append(f)
    im['extras.bmp'] = strip(extras)

    # Scroll bars: arrows (normal, pressed, unused, hot) left, right, up, down; the grips
    # (normal, pressed, hot) horizontal and vertical; one unused frame.
    frames = []
    for glyph in ('left', 'right', 'up', 'down'):
        for state in ('normal', 'pressed', 'normal', 'hot'):
            f = Image(SCROLL, SCROLL, FACE)
            top, bottom = {'normal': (LIGHT, FACE), 'pressed': (SHADOW, FACE), 'hot': (WHITE, ACCENT_LIGHT)}[state]
            f.vgrad(0, 0, SCROLL, SCROLL, top, bottom)
            f.frame_rect(0, 0, SCROLL, SCROLL, SHADOW)
            f.glyph_centred(GLYPHS[glyph], DARK if state != 'hot' else ACCENT_DARK)
            frames.append(f)
    for glyph in ('grip_h', 'grip_v'):
        for state in ('normal', 'pressed', 'hot'):
            f = Image(SCROLL, SCROLL, FUCHSIA)
            f.glyph_centred(GLYPHS[glyph], {'normal': SHADOW, 'pressed': DARK, 'hot': ACCENT}[state])
            frames.append(f)
    frames.append(Image(SCROLL, SCROLL, FACE))
    im['scrollbar.bmp'] = strip(frames)
    for name, w, h in (('hscroll.bmp', 20, SCROLL), ('vscroll.bmp', SCROLL, 20)):
        track = []
        for state in range(4):
            f = Image(w, h, mix(FACE, WHITE, 0.5) if state != 2 else FACE)
            track.append(f)
        im[name] = strip(track)
    for name, w, h, vertical in (('hthumb.bmp', 20, SCROLL, False), ('vthumb.bmp', SCROLL, 20, True)):
        thumbs = []
        for state in ('normal', 'pressed', 'hot'):
            f = Image(w, h, FUCHSIA)
            c0, c1 = {'normal': (WHITE, FACE), 'pressed': (FACE, SHADOW), 'hot': (WHITE, ACCENT_LIGHT)}[state]
            if vertical:
                f.hgrad(1, 1, w - 1, h - 1, c0, c1)
            else:
                f.vgrad(1, 1, w - 1, h - 1, c0, c1)
            f.frame_rect(1, 1, w - 1, h - 1, SHADOW if state != 'hot' else ACCENT)
            f.round_corners(1, 1, w - 1, h - 1)
            thumbs.append(f)
        im[name] = strip(thumbs)

    # Status bar edges: lowered, raised, none.
    edges = []
    for kind in ('lowered', 'raised', 'none'):
        f = Image(12, 12, FACE)
        if kind != 'none':
            a, b = (SHADOW, WHITE) if kind == 'lowered' else (WHITE, SHADOW)
            f.rect(0, 0, 12, 1, a)
            f.rect(0, 0, 1, 12, a)
            f.rect(0, 11, 12, 12, b)
            f.rect(11, 0, 12, 12, b)
        edges.append(f)
    im['statusedges.bmp'] = strip(edges)
    heads = []
    for state in ('normal', 'hot', 'pressed', 'disabled', 'normal'):
        f = Image(20, 18)
        top, bottom = {'normal': (WHITE, FACE), 'hot': (WHITE, ACCENT_LIGHT), 'pressed': (FACE, LIGHT),
                       'disabled': (FACE, FACE)}[state]
        f.vgrad(0, 0, 20, 18, top, bottom)
        f.rect(19, 2, 20, 16, SHADOW)
        f.rect(0, 17, 20, 18, SHADOW)
        heads.append(f)
    im['header.bmp'] = strip(heads)
    progress = []
    for filled in (False, True):
        f = Image(20, 14, WHITE)
        if filled:
            f.vgrad(1, 1, 19, 13, mix(ACCENT, WHITE, 0.3), ACCENT_DARK)
        f.frame_rect(0, 0, 20, 14, SHADOW)
        progress.append(f)
    im['progress.bmp'] = strip(progress)
    chunk = Image(8, 10, WHITE)
    chunk.vgrad(0, 0, 7, 10, mix(ACCENT, WHITE, 0.3), ACCENT_DARK)
    im['chunk.bmp'] = chunk
    gbe = []
    for _ in range(2):
        f = Image(12, 12, FUCHSIA)
        f.frame_rect(0, 0, 12, 12, SHADOW)
        f.frame_rect(1, 1, 11, 11, WHITE)
        gbe.append(f)
    im['groupedge.bmp'] = strip(gbe)
    gb = Image(20, 16, LIGHT)
    gb.frame_rect(0, 0, 20, 16, SHADOW)
    im['groupbox.bmp'] = gb
    tb = []
    for state in range(5):
        f = Image(12, 12, FACE)
        if state in (1, 3):
            f.frame_rect(0, 0, 12, 12, ACCENT if state == 3 else SHADOW)
        tb.append(f)
    im['toolbars.bmp'] = strip(tb)

    # Up-down buttons: four states of each half (first half, then second); the glyphs.
    for name, glyphs in (('updownh', ('left', 'right')), ('updownv', ('up', 'down'))):
        frames, marks = [], []
        for glyph in glyphs:
            for state in ('normal', 'pressed', 'disabled', 'hot'):
                f = Image(14, 14, FACE)
                top, bottom = {'normal': (WHITE, FACE), 'pressed': (FACE, LIGHT), 'disabled': (FACE, FACE),
                               'hot': (WHITE, ACCENT_LIGHT)}[state]
                f.vgrad(0, 0, 14, 14, top, bottom)
                f.frame_rect(0, 0, 14, 14, SHADOW)
                frames.append(f)
                g = Image(14, 14, FUCHSIA)
                g.glyph_centred(GLYPHS[glyph], SHADOW if state == 'disabled' else TEXT)
                marks.append(g)
        im[name + '.bmp'] = strip(frames)
        im[name + 'glyph.bmp'] = strip(marks)

    # Track bar thumbs: five states; the channels.
    def thumb(w, h):
        frames = []
        for state in ('normal', 'pressed', 'hot', 'disabled', 'normal'):
            f = Image(w, h, FUCHSIA)
            c = {'normal': WHITE, 'pressed': FACE, 'hot': ACCENT_LIGHT, 'disabled': FACE}[state]
            f.rect(1, 1, w - 1, h - 1, c)
            f.frame_rect(0, 0, w, h, SHADOW if state == 'disabled' else DARK)
            f.round_corners(0, 0, w, h)
            frames.append(f)
        return strip(frames)
    im['thumbh.bmp'] = thumb(11, 20)
    im['thumbv.bmp'] = thumb(20, 11)
    im['thumbside.bmp'] = thumb(11, 11)
    im['track.bmp'] = track_image(40, 6)
    im['trackvert.bmp'] = track_image(6, 40)
    return im


def track_image(w, h):
    img = Image(w, h, WHITE)
    img.frame_rect(0, 0, w, h, SHADOW)
    if w > h:
        img.rect(1, 1, w - 1, 2, DARK)
    else:
        img.rect(1, 1, 2, h - 1, DARK)
    return img


def rgb(c):
    return '%d %d %d' % c


def house_ini():
    cap_text = WHITE
    return f"""; The program's own skin, drawn by tools/mkskins.py.
[TitlebarSkin]
SkinName=Sonarwick

[Personality]
Left=left.bmp
LeftFrame=2
LeftStretch=1
LeftTrans=1
LeftTopHeight={CAPTION}
LeftBotHeight={SIDE}
Right=right.bmp
RightFrame=2
RightStretch=1
RightTrans=1
RightTopHeight={CAPTION}
RightBotHeight={SIDE}
Top=top.bmp
TopFrame=2
TopStretch=1
TopTrans=1
TopTopHeight=0
TopBotHeight=0
Bottom=bottom.bmp
BottomFrame=2
BottomStretch=1
BottomTrans=0
BottomTopHeight=0
BottomBotHeight=0
TextBack=textback.bmp
TextShift=24
TextShiftVert=0
TextRightClip=70
TextAlignment=0
Textbackground=0
TXTBackleft=8
TXTBackRight=8
ActiveTextR={cap_text[0]}
ActiveTextG={cap_text[1]}
ActiveTextB={cap_text[2]}
InActiveTextR={LIGHT[0]}
InActiveTextG={LIGHT[1]}
InActiveTextB={LIGHT[2]}
menuBar=menubar.bmp
TileMenu=1
TileLeftMenu=1
TileRightMenu=1

[Fonts]
FontHeight=14

[Colours]
WindowText={rgb(TEXT)}
ButtonFace={rgb(FACE)}
Scrollbar={rgb(mix(FACE, WHITE, 0.5))}
HilightText={rgb(WHITE)}
Hilight={rgb(ACCENT)}
Menubar={rgb(FACE)}
Menu={rgb(MENU_BG)}
MenuText={rgb(TEXT)}
ButtonText={rgb(TEXT)}
ButtonHilight={rgb(WHITE)}
Buttonlight={rgb(LIGHT)}
ButtonShadow={rgb(SHADOW)}
ButtonDkShadow={rgb(DARK)}
MenuBarText={rgb(TEXT)}
TitleTextActive={rgb(cap_text)}
TitleTextNoActive={rgb(LIGHT)}

[Customcolors]
Color0={rgb(ACCENT)}
Color1={rgb(ACCENT_DARK)}
Color2={rgb(ACCENT_LIGHT)}
Color3={rgb(CLOSE_HOT)}
Color4={rgb(FACE)}
Color5={rgb(SHADOW)}
Color6={rgb(DARK)}
Color7={rgb(LIGHT)}
Color8={rgb(MENU_BG)}
Color9={rgb(TEXT)}

[COLOUR.ACCENT]
color={rgb(ACCENT)}

[BUTTON.CLOSE]
ButtonImage=btnclose.bmp
frame=4
Action=0
Align=1
Xcoord=22
Ycoord=5
Visibility=0

[BUTTON.MAXIMIZE]
ButtonImage=btnmax.bmp
frame=4
Action=1
Align=1
Xcoord=40
Ycoord=5
Visibility=2

[BUTTON.RESTORE]
ButtonImage=btnrestore.bmp
frame=4
Action=1
Align=1
Xcoord=40
Ycoord=5
Visibility=1

[BUTTON.MINIMIZE]
ButtonImage=btnmin.bmp
frame=4
Action=2
Align=1
Xcoord=58
Ycoord=5
Visibility=0

[BUTTON.ICON]
Action=3
Align=0
Xcoord=6
Ycoord=5
Visibility=0

[MDICONTROLS]
Image=mdicontrols.bmp

[Buttons]
Bitmap=button.bmp
LeftWidth=4
RightWidth=4
TopHeight=4
BottomHeight=4
Trans=1
Tile=0
CheckButton=check.bmp
CheckButtonFrame=12
RadioButton=radio.bmp
RadioButtonFrame=8
NormalColour2={rgb(TEXT)}
MouseOverColour2={rgb(ACCENT_DARK)}
PressedColour2={rgb(TEXT)}

[MenuItem]
Image=menuitem.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
Trans=0
Tile=0

[MenuBackground]
Image=menubg.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
Tile=0

[Tabs]
Image=tabs.bmp
Border=tabpage.bmp
Style=0
LeftWidth=4
RightWidth=4
TopHeight=4
BottomHeight=2
Trans=1
Tile=0
NormalColour2={rgb(TEXT)}
MouseOverColour2={rgb(ACCENT_DARK)}

[Tab.Pane]
Image=tabpane.bmp
LeftWidth=4
RightWidth=4
TopHeight=4
BottomHeight=4

[ComboButton]
Image=combobutton.bmp
Style=0
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2
Trans=0

[SunkEdge]
Image=sunkedge.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[ExtraImages]
Image=extras.bmp
Trans=1

[Scrollbar]
Image=scrollbar.bmp
Trans=1

[HorzScroll]
Image=hscroll.bmp
LeftWidth=2
RightWidth=2
Tile=0

[VertScroll]
Image=vscroll.bmp
TopHeight=2
BottomHeight=2
Tile=0

[HorzScrollThumb]
Image=hthumb.bmp
FrameCount=3
LeftWidth=4
RightWidth=4
Trans=1

[VertScrollThumb]
Image=vthumb.bmp
FrameCount=3
TopHeight=4
BottomHeight=4
Trans=1

[StatusBarEdges]
Image=statusedges.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2
NormalColour2={rgb(TEXT)}

[Headerbar]
Image=header.bmp
Frame=5
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3

[Progress]
Bitmap=progress.bmp
Style=0
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
Trans=0
Tile=0

[Progress.Chunk]
Image=chunk.bmp
Frame=1
Tile=1

[GroupBoxEdge]
Image=groupedge.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
Trans=1

[GroupBox]
Image=groupbox.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
BackgroundAlignment=0
BackgroundLeftShift=0
BackgroundRightShift=0

[ToolBars]
Image=toolbars.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[UpDown.Horz]
Image=updownh.bmp
GlyphImage=updownhglyph.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[UpDown.Vert]
Image=updownv.bmp
GlyphImage=updownvglyph.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[Trackbar.ThumbHorz]
Image=thumbh.bmp
Trans=1

[Trackbar.ThumbVert]
Image=thumbv.bmp
Trans=1

[Trackbar.ThumbLeft]
Image=thumbside.bmp
Trans=1

[Trackbar.ThumbRight]
Image=thumbside.bmp
Trans=1

[Trackbar.ThumbUp]
Image=thumbside.bmp
Trans=1

[Trackbar.ThumbDown]
Image=thumbside.bmp
Trans=1

[Track]
Image=track.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3

[TRACKVERT]
Image=trackvert.bmp
LeftWidth=3
RightWidth=3
TopHeight=3
BottomHeight=3
"""


# ---- The probe skin

# (file, frames, frame width, frame height, stacked); the element number is the index + 1.
PROBE_IMAGES = [
    ('left.bmp', 2, 4, 40, False), ('right.bmp', 2, 4, 40, False), ('top.bmp', 2, 60, 24, True),
    ('bottom.bmp', 2, 60, 4, True), ('textback.bmp', 2, 30, 16, True), ('menubar.bmp', 2, 40, 18, True),
    ('btnclose.bmp', 4, 16, 14, False), ('btnmax.bmp', 4, 16, 14, False), ('btnrestore.bmp', 4, 16, 14, False),
    ('btnmin.bmp', 4, 16, 14, False), ('button.bmp', 5, 20, 20, False), ('check.bmp', 12, 13, 13, False),
    ('radio.bmp', 8, 13, 13, False), ('menuitem.bmp', 5, 20, 18, False), ('menubg.bmp', 1, 24, 24, False),
    ('tabs.bmp', 5, 24, 20, False), ('tabborder.bmp', 1, 24, 24, False), ('tabpane.bmp', 1, 20, 20, False),
    ('combobutton.bmp', 4, 19, 21, False), ('sunkedge.bmp', 4, 50, 21, False), ('extras.bmp', 5, 9, 9, False),
    ('scrollbar.bmp', 23, 17, 17, False), ('hscroll.bmp', 4, 20, 17, False), ('vscroll.bmp', 4, 17, 20, False),
    ('hthumb.bmp', 3, 20, 17, False), ('vthumb.bmp', 3, 17, 20, False), ('statusedges.bmp', 3, 12, 12, False),
    ('header.bmp', 5, 20, 18, False), ('progress.bmp', 2, 20, 12, False), ('chunk.bmp', 1, 8, 10, False),
    ('groupedge.bmp', 2, 12, 12, False), ('groupbox.bmp', 1, 20, 16, False), ('toolbars.bmp', 5, 12, 12, False),
    ('updownh.bmp', 8, 14, 14, False), ('updownhglyph.bmp', 8, 14, 14, False), ('updownv.bmp', 8, 14, 14, False),
    ('updownvglyph.bmp', 8, 14, 14, False), ('thumbh.bmp', 5, 11, 20, False), ('thumbv.bmp', 5, 20, 11, False),
    ('thumbside.bmp', 5, 11, 11, False), ('track.bmp', 1, 30, 6, False), ('trackvert.bmp', 1, 6, 30, False),
    ('mdicontrols.bmp', 12, 12, 12, False), ('check4.bmp', 4, 13, 13, False), ('radio4.bmp', 4, 13, 13, False),
    ('scrollthick.bmp', 23, 21, 21, False), ('btnwide.bmp', 1, 120, 20, False), ('btnsquat.bmp', 1, 60, 20, False),
    ('top60.bmp', 2, 60, 30, True), ('scrollthin.bmp', 23, 13, 13, False),
]


def probe_colour(element, frame):
    return (5 * element, 10 * frame, 0x5A)


def probe_images():
    im = {}
    for index, (name, frames, fw, fh, stacked) in enumerate(PROBE_IMAGES):
        cells = []
        for f in range(1, frames + 1):
            cell = Image(fw, fh, probe_colour(index + 1, f))
            if fw >= 8 and fh >= 8:
                cell.rect(0, 0, 2, 2, FUCHSIA)
            cells.append(cell)
        im[name] = strip(cells, stacked)
    return im


def probe_ini():
    # Every key that the base probe sets, section by section, in file order.
    return [
        ('TitlebarSkin', [('SkinName', 'Probe')]),
        ('Personality', [
            ('Left', 'left.bmp'), ('LeftFrame', '2'), ('LeftStretch', '1'), ('LeftTrans', '1'),
            ('LeftTopHeight', '6'), ('LeftBotHeight', '3'),
            ('Right', 'right.bmp'), ('RightFrame', '2'), ('RightStretch', '0'), ('RightTrans', '1'),
            ('RightTopHeight', '7'), ('RightBotHeight', '2'),
            ('Top', 'top.bmp'), ('TopFrame', '2'), ('TopStretch', '3'), ('TopTrans', '1'),
            ('TopTopHeight', '5'), ('TopBotHeight', '9'),
            ('Bottom', 'bottom.bmp'), ('BottomFrame', '2'), ('BottomStretch', '1'), ('BottomTrans', '1'),
            ('BottomTopHeight', '1'), ('BottomBotHeight', '2'),
            ('TextBack', 'textback.bmp'), ('TextShift', '11'), ('TextShiftVert', '-2'), ('TextRightClip', '13'),
            ('TextAlignment', '1'), ('Textbackground', '1'), ('TXTBackleft', '4'), ('TXTBackRight', '5'),
            ('ActiveTextR', '10'), ('ActiveTextG', '20'), ('ActiveTextB', '30'),
            ('InActiveTextR', '40'), ('InActiveTextG', '-1'), ('InActiveTextB', '60'),
            ('menuBar', 'menubar.bmp'), ('TileMenu', '5'), ('TileLeftMenu', '3'), ('TileRightMenu', '4'),
        ]),
        ('Fonts', [('FontHeight', '17')]),
        ('Colours', [
            ('WindowText', '1 2 3'), ('ButtonFace', '200 201 202'), ('Scrollbar', '4 5 6'),
            ('HilightText', '7 8 9'), ('Hilight', '10 11 12'), ('Menu', '13 14 15'), ('MenuText', '16 17 18'),
            ('ButtonText', '19 20 21'), ('ButtonHilight', '22 23 24'), ('Buttonlight', '25 26 27'),
            ('ButtonShadow', '28 29 30'), ('ButtonDkShadow', '31 32 33'), ('MenuBarText', '34 35 36'),
            ('TitleTextActive', '37 38 39'), ('TitleTextNoActive', '40 41 42'),
        ]),
        ('Customcolors', [('Color0', '1 1 1'), ('Color9', '9,9,9')]),
        ('COLOUR1', [('color', '100 0 0')]),
        ('Colour.Second', [('color', '0 100 0')]),
        ('BUTTON.CLOSE', [('ButtonImage', 'btnclose.bmp'), ('frame', '4'), ('Action', '0'), ('Align', '1'),
                          ('Xcoord', '20'), ('Ycoord', '4')]),
        ('BUTTON.MAX', [('ButtonImage', 'btnmax.bmp'), ('frame', '4'), ('Action', '1'), ('Align', '1'),
                        ('Xcoord', '38'), ('Ycoord', '4'), ('Visibility', '2')]),
        ('BUTTON.RESTORE', [('ButtonImage', 'btnrestore.bmp'), ('frame', '4'), ('Action', '1'), ('Align', '1'),
                            ('Xcoord', '38'), ('Ycoord', '4'), ('Visibility', '1'), ('CombineOp', '3')]),
        ('BUTTON.MIN', [('ButtonImage', 'btnmin.bmp'), ('Action', '2'), ('Align', '1'), ('Xcoord', '56'),
                        ('Ycoord', '4')]),
        ('BUTTON.ICON', [('ButtonImage', 'btnclose.bmp'), ('Action', '3'), ('Align', '0'), ('Xcoord', '3')]),
        ('Button.Wide', [('ButtonImage', 'btnwide.bmp'), ('Action', '40'), ('Align', '2')]),
        ('BUTTON.SQUAT', [('ButtonImage', 'btnsquat.bmp'), ('Action', '41'), ('Align', '3')]),
        ('BUTTON.HIDDEN', [('ButtonImage', 'btnmin.bmp'), ('Action', '-1')]),
        ('BUTTON.SHOWN', [('ButtonImage', 'btnsquat.bmp'), ('Action', '-1'), ('Visibility', '0')]),
        ('Button.Radio', [('ButtonImage', 'btnmin.bmp')]),
        ('BUTTON.CHECKBOX', [('ButtonImage', 'btnmin.bmp')]),
        ('MDICONTROLS', [('Image', 'mdicontrols.bmp')]),
        ('Buttons', [('Bitmap', 'button.bmp'), ('LeftWidth', '3'), ('RightWidth', '4'), ('TopHeight', '5'),
                     ('BottomHeight', '6'), ('Trans', '1'), ('Tile', '2'), ('CheckButton', 'check.bmp'),
                     ('CheckButtonFrame', '12'), ('RadioButton', 'radio.bmp'), ('RadioButtonFrame', '8'),
                     ('NormalColour', '5'), ('MouseOverColour2', '50 60 70')]),
        ('MenuItem', [('Image', 'menuitem.bmp'), ('LeftWidth', '2'), ('RightWidth', '2'), ('Frame', '9')]),
        ('MenuBackground', [('Image', 'menubg.bmp'), ('LeftWidth', '3'), ('RightWidth', '3'), ('TopHeight', '3'),
                            ('BottomHeight', '3')]),
        ('Tabs', [('Image', 'tabs.bmp'), ('Border', 'tabborder.bmp'), ('Style', '0'), ('LeftWidth', '4'),
                  ('RightWidth', '4'), ('TopHeight', '4'), ('BottomHeight', '2'), ('Trans', '1'),
                  ('NormalColour2', '1 2 3'), ('MouseOverColour2', '4 5 6')]),
        ('Tab.Pane', [('Image', 'tabpane.bmp'), ('LeftWidth', '6'), ('RightWidth', '3'), ('TopHeight', '6'),
                      ('BottomHeight', '5')]),
        ('ComboButton', [('Image', 'combobutton.bmp'), ('Style', '0'), ('TopHeight', '1'), ('BottomHeight', '1')]),
        ('SunkEdge', [('Image', 'sunkedge.bmp'), ('LeftWidth', '2'), ('RightWidth', '2'), ('TopHeight', '2'),
                      ('BottomHeight', '2')]),
        ('ExtraImages', [('Image', 'extras.bmp'), ('Trans', '1')]),
        ('Scrollbar', [('Image', 'scrollbar.bmp'), ('Trans', '1')]),
        ('HorzScroll', [('Image', 'hscroll.bmp')]),
        ('VertScroll', [('Image', 'vscroll.bmp')]),
        ('HorzScrollThumb', [('Image', 'hthumb.bmp'), ('FrameCount', '3')]),
        ('VertScrollThumb', [('Image', 'vthumb.bmp')]),
        ('StatusBarEdges', [('Image', 'statusedges.bmp')]),
        ('Headerbar', [('Image', 'header.bmp'), ('Frame', '0')]),
        ('Progress', [('Bitmap', 'progress.bmp'), ('Style', '0'), ('Tile', '4')]),
        ('Progress.Chunk', [('Image', 'chunk.bmp'), ('Frame', '1'), ('Tile', '1')]),
        ('GroupBoxEdge', [('Image', 'groupedge.bmp')]),
        ('GroupBox', [('Image', 'groupbox.bmp'), ('BackgroundAlignment', '2'), ('BackgroundLeftShift', '3'),
                      ('BackgroundRightShift', '4')]),
        ('ToolBars', [('Image', 'toolbars.bmp')]),
        ('UpDown.Horz', [('Image', 'updownh.bmp'), ('GlyphImage', 'updownhglyph.bmp')]),
        ('UpDown.Vert', [('Image', 'updownv.bmp'), ('GlyphImage', 'updownvglyph.bmp')]),
        ('Trackbar.ThumbHorz', [('Image', 'thumbh.bmp')]),
        ('Trackbar.ThumbVert', [('Image', 'thumbv.bmp')]),
        ('Trackbar.ThumbLeft', [('Image', 'thumbside.bmp')]),
        ('Trackbar.ThumbRight', [('Image', 'thumbside.bmp')]),
        ('Trackbar.ThumbUp', [('Image', 'thumbside.bmp')]),
        ('Trackbar.ThumbDown', [('Image', 'thumbside.bmp')]),
        ('Track', [('Image', 'track.bmp'), ('LeftWidth', '2'), ('RightWidth', '2')]),
        ('TRACKVERT', [('Image', 'trackvert.bmp'), ('TopHeight', '2'), ('BottomHeight', '2')]),
    ]


# Variants of the probe: (name, [(section, key, value)]); value None drops the key, key
# None with value None drops the section.
VARIANTS = [
    ('probe-tabs1', [('Tabs', 'Style', '1')]),
    ('probe-tabs1-nopane', [('Tabs', 'Style', '1'), ('Tab.Pane', None, None)]),
    ('probe-compactcombo', [('ComboButton', 'Style', '1'), ('SunkEdge', None, None)]),
    ('probe-check4', [('Buttons', 'CheckButton', 'check4.bmp'), ('Buttons', 'CheckButtonFrame', '0'),
                      ('Buttons', 'RadioButton', 'radio4.bmp'), ('Buttons', 'RadioButtonFrame', '0')]),
    ('probe-notop', [('Personality', 'Top', None), ('Track', None, None), ('TRACKVERT', None, None)]),
    ('probe-trans0', [('Personality', 'LeftTrans', '0'), ('Personality', 'RightTrans', '0'),
                      ('Personality', 'TopTrans', '0'), ('Personality', 'BottomTrans', '0')]),
    ('probe-thickscroll', [('Scrollbar', 'Image', 'scrollthick.bmp')]),
    ('probe-thinscroll', [('Scrollbar', 'Image', 'scrollthin.bmp')]),
    ('probe-frames0', [('Personality', 'LeftFrame', '0'), ('Personality', 'TopFrame', '-1'),
                       ('Progress.Chunk', 'Frame', '0'), ('HorzScrollThumb', 'FrameCount', '0'),
                       ('VertScrollThumb', 'FrameCount', '-1'), ('Headerbar', 'Frame', '-3')]),
    ('probe-action-1', [('BUTTON.CLOSE', 'Action', '-1'), ('BUTTON.MAX', 'Action', '-1'),
                        ('BUTTON.MAX', 'Visibility', '0')]),
    ('probe-top60', [('Personality', 'Top', 'top60.bmp')]),
    ('probe-menutrans', [('MenuItem', 'Trans', '1')]),
]


def ini_text(sections):
    lines = ['; The probe skin, drawn by tools/mkskins.py: flat frames that name element and frame.']
    for name, keys in sections:
        lines.append('[%s]' % name)
        lines += ['%s=%s' % kv for kv in keys]
        lines.append('')
    return '\r\n'.join(lines)


def apply_overrides(sections, overrides):
    out = [(name, list(keys)) for name, keys in sections]
    for section, key, value in overrides:
        entry = next((s for s in out if s[0] == section), None)
        if entry is None:
            sys.exit('mkskins: variant names an unknown section ' + section)
        if key is None:
            out.remove(entry)
            continue
        keys = [kv for kv in entry[1] if kv[0] != key]
        if value is not None:
            keys.append((key, value))
        entry[1][:] = keys
    return out


# ---- Resources


def chrome_menu():
    """16 x 16 menu glyphs on white: restore, maximise, minimise, close."""
    img = Image(64, 16, WHITE)
    for i, glyph in enumerate(('restore', 'max', 'min', 'close')):
        cell = Image(16, 16, WHITE)
        cell.glyph_centred(GLYPHS[glyph], (0, 0, 0))
        img.blit(cell, 16 * i, 0)
    return img


def icon_image(size):
    img = Image(size, size, (0, 0, 0))
    img.vgrad(0, 0, size, size, (52, 96, 160), (22, 44, 84))
    bars = [0.35, 0.6, 0.9, 0.7, 0.45, 0.8, 0.55]
    n = len(bars)
    margin = size // 8
    bw = max((size - 2 * margin) // n, 1)
    for i, v in enumerate(bars):
        x0 = margin + i * bw
        h = int((size - 2 * margin) * v)
        img.vgrad(x0, size - margin - h, x0 + bw - (1 if bw > 2 else 0), size - margin, (250, 210, 90), (90, 200, 120))
    return img


def icon_file(sizes):
    entries, blobs = [], []
    offset = 6 + 16 * len(sizes)
    for size in sizes:
        img = icon_image(size)
        xor = img.bmp()[54:]
        mask_stride = ((size + 31) // 32) * 4
        mask = bytes(mask_stride * size)  # every pixel opaque
        header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blob = header + xor + mask
        entries.append(struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 24, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack('<HHH', 0, 1, len(sizes)) + b''.join(entries) + b''.join(blobs)


def stored_form(archive_path):
    """A stored form holding the house skin as SkinData1's "SkinStream": the byte count,
    then the archive, in hexadecimal lines."""
    with open(archive_path, 'rb') as f:
        archive = f.read()
    data = struct.pack('<i', len(archive)) + archive
    rows = ['      ' + data[i:i + 32].hex().upper() for i in range(0, len(data), 32)]
    return ('object SkinHolder: TSkinHolder\n'
            '  object SkinData1: TSkinData\n'
            '    Active = True\n'
            '    DisableTag = 99\n'
            '    SkinFormtype = sfMainform\n'
            '    SkinStream = {\n' + '\n'.join(rows) + '}\n'
            '  end\n'
            'end\n').encode('ascii')


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def write_skin(out, name, ini, images, skinpack, compare):
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, 'skin.ini'), ini.encode('ascii'))
    names = ['skin.ini']
    for file, img in images.items():
        write(os.path.join(folder, file), img.bmp())
        names.append(file)
    write(os.path.join(folder, 'files.txt'), ('\n'.join(names) + '\n').encode('ascii'))
    command = [skinpack, os.path.join(folder, 'files.txt'), os.path.join(out, name + '.skn')]
    if compare:
        command.append('--compare')
    if subprocess.call(command) != 0:
        sys.exit('mkskins: packing %s failed' % name)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: mkskins.py SKINPACK OUTPUT_DIR')
    skinpack, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write_skin(out, 'house', house_ini(), house_images(), skinpack, True)
    base = probe_ini()
    images = probe_images()
    write_skin(out, 'probe', ini_text(base), images, skinpack, False)
    for name, overrides in VARIANTS:
        write_skin(out, name, ini_text(apply_overrides(base, overrides)), images, skinpack, False)
    header = ['// The probe skin\'s element numbers, written by tools/mkskins.py.', '#pragma once', '',
              'namespace probeskin {', '']
    for index, (name, frames, fw, fh, stacked) in enumerate(PROBE_IMAGES):
        ident = ''.join(part.capitalize() for part in name[:-4].replace('-', '_').split('_'))
        header.append('constexpr int %s = %d;  // %d frames of %d x %d%s' %
                      (ident, index + 1, frames, fw, fh, ', stacked' if stacked else ''))
    header += ['', '}  // namespace probeskin', '']
    write(os.path.join(out, 'probe_skin.h'), '\n'.join(header).encode('ascii'))
    write(os.path.join(out, 'house_form.dfm'), stored_form(os.path.join(out, 'house.skn')))
    res = os.path.join(out, 'resources')
    os.makedirs(res, exist_ok=True)
    write(os.path.join(res, 'chrometmenu.bmp'), chrome_menu().bmp())
    write(os.path.join(res, 'track.bmp'), track_image(40, 6).bmp())
    write(os.path.join(res, 'trackvert.bmp'), track_image(6, 40).bmp())
    write(os.path.join(res, 'sonarwick.ico'), icon_file([32, 16]))


if __name__ == '__main__':
    main()
