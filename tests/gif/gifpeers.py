#!/usr/bin/python3
"""The peers' side of the GIF tests: makes fixture files with odd code streams and
framings, and decodes files with giflib (giftext), Pillow and ImageMagick.

  gifpeers.py fixtures DIR   writes NAME.gif for every fixture, NAME.expect with the
                             indices it is meant to hold (where that is defined), and
                             what the peers decode of it (see decode)
  gifpeers.py decode DIR     for every NAME.gif in DIR: NAME.giflib, NAME.pil and NAME.im
                             with the first frame's indices, rows top-down; a peer that
                             refuses the file writes nothing. NAME.pil2: Pillow's second
                             frame, when there is one.
  gifpeers.py codes FILE OUT the LZW codes of FILE's first frame, as giftext -z lists them
  gifpeers.py seeds DIR      the fixtures' first frames as inputs of the codec's fuzz
                             target: width - 1, height - 1, flags, fill, image data

Indices: every file made here has the colour table entry i = (i, i, i), so ImageMagick's
grey output is the index as well.
"""
import concurrent.futures
import glob
import io
import os
import random
import subprocess
import sys

from PIL import Image


def rows_in_stream_order(height):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows.extend(range(start, height, step))
    return rows


def deinterlace(data, width, height):
    out = bytearray(len(data))
    for i, row in enumerate(rows_in_stream_order(height)):
        out[row * width:(row + 1) * width] = data[i * width:(i + 1) * width]
    return bytes(out)


# Writing GIF files

def header(width, height, bits=8):
    table = b"".join(bytes((i, i, i)) for i in range(1 << bits))
    return (b"GIF89a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") +
            bytes((0xF0 | (bits - 1), 0, 0)) + table)


def descriptor(width, height, interlaced=False):
    return (b"\x2c" + b"\0\0\0\0" + width.to_bytes(2, "little") + height.to_bytes(2, "little") +
            bytes((0x40 if interlaced else 0,)))


def blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += bytes((len(chunk),)) + chunk
    return bytes(out)


class CodeWriter:
    """Packs codes LSB first with the widths a decoder expects: the code size starts at
    min + 1 and grows when the next free code reaches 2^size, up to 12; a clear resets."""

    def __init__(self, min_size):
        self.min = min_size
        self.clear = 1 << min_size
        self.end = self.clear + 1
        self.bits = 0
        self.nbits = 0
        self.out = bytearray()
        self.reset()
        self.after_clear = True  # the first code adds no entry

    def reset(self):
        self.size = self.min + 1
        self.limit = 2 * self.clear
        self.next = self.clear + 2

    def put(self, code):
        self.bits |= code << self.nbits
        self.nbits += self.size
        while self.nbits >= 8:
            self.out.append(self.bits & 0xFF)
            self.bits >>= 8
            self.nbits -= 8
        if code == self.clear:
            self.reset()
            self.after_clear = True
        elif code == self.end:
            pass
        elif self.after_clear:
            self.after_clear = False
        elif self.next <= 4095:
            self.next += 1
            if self.next >= self.limit and self.limit <= 4095:
                self.limit *= 2
                self.size += 1

    def data(self):
        out = bytes(self.out)
        return out + (bytes((self.bits & 0xFF,)) if self.nbits else b"")


def literal_stream(pixels, min_size, leading_clear=True, clear_every=None, end=True, double_clear=False):
    """Pixels as literal codes only: valid LZW that any decoder reads."""
    w = CodeWriter(min_size)
    if leading_clear:
        w.put(w.clear)
        if double_clear:
            w.put(w.clear)
    for i, p in enumerate(pixels):
        if clear_every and i and i % clear_every == 0:
            w.put(w.clear)
        w.put(p)
    if end:
        w.put(w.end)
    return w.data()


def image_data(min_size, stream, block_size=255):
    return bytes((min_size,)) + blocks(stream, block_size) + b"\0"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pattern(width, height, colors, seed):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(colors) if rnd.random() < 0.3 else (x * 3 + y) % colors
                 for y in range(height) for x in range(width))


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    made = {}

    def add(name, data, expect=None):
        write(os.path.join(folder, name + ".gif"), data)
        if expect is not None:
            write(os.path.join(folder, name + ".expect"), expect)
        made[name] = True

    def single(w, h, min_size, stream, bits=8, interlaced=False, block_size=255, tail=b";"):
        return header(w, h, bits) + descriptor(w, h, interlaced) + image_data(min_size, stream, block_size) + tail

    w, h = 23, 11
    px = pattern(w, h, 256, 1)
    add("no-leading-clear", single(w, h, 8, literal_stream(px, 8, leading_clear=False)), px)
    add("double-clear", single(w, h, 8, literal_stream(px, 8, double_clear=True)), px)
    # 5000 literal codes: the table fills at 4096 entries and 12-bit codes go on.
    big = pattern(100, 50, 256, 2)
    add("deferred-clear", single(100, 50, 8, literal_stream(big, 8)), big)
    add("missing-end-code", single(w, h, 8, literal_stream(px, 8, end=False)), px)
    half = len(px) // 2
    add("early-end-code", single(w, h, 8, literal_stream(px[:half], 8)), px[:half] + bytes(len(px) - half))
    add("one-byte-sub-blocks", single(w, h, 8, literal_stream(px, 8), block_size=1), px)
    # Min code sizes: 1 to 8 as written; 9 to 12 carry size 8 data (read as 8).
    for size in range(1, 13):
        colors = 1 << min(size, 8)
        p = pattern(17, 9, colors, size)
        add("min-code-size-%d" % size,
            header(17, 9, max(1, min(size, 8))) + descriptor(17, 9) +
            bytes((size,)) + blocks(literal_stream(p, min(size, 8))) + b"\0;", p)
    # Surplus codes after the last pixel, then a second frame.
    extra = literal_stream(px + bytes(range(40)), 8)
    second = pattern(w, h, 256, 9)
    add("surplus-codes", header(w, h) + descriptor(w, h) + image_data(8, extra) +
        descriptor(w, h) + image_data(8, literal_stream(second, 8)) + b";", px)
    write(os.path.join(folder, "surplus-codes.expect2"), second)
    # The data stops inside a sub-block, and the file with it.
    full = single(w, h, 8, literal_stream(px, 8))
    cut = full[:len(header(w, h)) + 10 + 1 + 1 + 100]
    add("truncated-mid-block", cut)
    # Interlaced frames: ImageMagick's encoder for one height, gifsicle's for the others.
    for height in (1, 2, 3, 4, 5, 8, 9, 17):
        name = "interlaced-%d" % height
        path = os.path.join(folder, name + ".gif")
        plain = os.path.join(folder, name + ".plain")
        write(plain, single(7, height, 8, literal_stream(pattern(7, height, 256, height), 8)))
        if height == 17:
            subprocess.run(["/usr/bin/convert", plain, "-interlace", "GIF", "gif:" + path], check=True,
                           env=dict(os.environ, MAGICK_THREAD_LIMIT="1"))
        else:
            subprocess.run(["gifsicle", "-i", "-o", path, plain], check=True)
        os.remove(plain)
    # Made by the peers' own encoders.
    Image.frombytes("P", (w, h), px).save(os.path.join(folder, "pillow.gif"))
    # Pillow's file with its image data cut into sub-blocks of 1 byte, and of sizes at random.
    pil = open(os.path.join(folder, "pillow.gif"), "rb").read()
    start = frame_data_start(pil)
    data, end = unblock(pil, start + 1)
    add("reblocked-1", pil[:start + 1] + blocks(data, 1) + b"\0" + pil[end:])
    rnd = random.Random(7)
    framed = bytearray()
    at = 0
    while at < len(data):
        n = rnd.randint(1, 255)
        framed += bytes((len(data[at:at + n]),)) + data[at:at + n]
        at += n
    add("reblocked-random", pil[:start + 1] + bytes(framed) + b"\0" + pil[end:])
    text = "screen width 5\nscreen height 3\nscreen map\n\trgb 0 0 0 is a\n\trgb 255 255 255 is b\nend\n" \
           "image\nimage left 0\nimage top 0\nimage bits 5 by 3\nabbab\nbabba\naaaab\n"
    gif = subprocess.run(["gifbuild"], input=text.encode(), capture_output=True, check=True).stdout
    write(os.path.join(folder, "gifbuild.gif"), gif)
    # Corrupt tables: entries whose prefixes lead round in a loop of two, and of one.
    for name, codes in (("cycle-of-two", [256, 65, 260, 259, 260, 259, 257]),
                        ("cycle-of-one", [256, 65, 258, 260, 259, 260, 257])):
        cw = CodeWriter(8)
        for c in codes:
            cw.put(c)
        add(name, single(w, h, 8, cw.data()))
    decode(folder)


# Decoding with the peers

def decode(folder):
    paths = sorted(glob.glob(os.path.join(folder, "*.gif")))
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        list(pool.map(decode_file, paths))


def decode_file(path):
    base = path[:-4]
    for suffix in (".giflib", ".pil", ".pil2", ".im"):
        if os.path.exists(base + suffix):
            os.remove(base + suffix)
    try:
        im = Image.open(path)
        im.load()
        if im.mode not in ("P", "L"):
            raise ValueError(im.mode)
        write(base + ".pil", im.tobytes())
        try:
            im.seek(1)
            im.load()
            write(base + ".pil2", im.tobytes() if im.mode in ("P", "L") else im.convert("L").tobytes())
        except EOFError:
            pass
    except Exception:
        pass
    r = subprocess.run(["giftext", "-r", path], capture_output=True)
    if r.returncode == 0:
        width, height, interlaced = first_frame_shape(path)
        raw = r.stdout[:width * height]
        if len(raw) == width * height:
            write(base + ".giflib", deinterlace(raw, width, height) if interlaced else raw)
    if grey_table(path):
        r = subprocess.run(["/usr/bin/convert", path + "[0]", "-depth", "8", "gray:-"], capture_output=True,
                           env=dict(os.environ, MAGICK_THREAD_LIMIT="1"))
        if r.returncode == 0:
            write(base + ".im", r.stdout)


def frame_data_start(data):
    """Where the first frame's image data (its code size byte) starts."""
    pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[pos] == 0x21:
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    if data[pos + 9] & 0x80:
        pos += 3 << ((data[pos + 9] & 7) + 1)
    return pos + 10


def unblock(data, pos):
    """The bytes of the sub-blocks from pos on, and where their terminator ends."""
    out = bytearray()
    while data[pos]:
        out += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    return bytes(out), pos + 1


def grey_table(path):
    """Whether the global table holds entry i = (i, i, i), so that grey is the index."""
    data = open(path, "rb").read()
    if not data[10] & 0x80:
        return False
    n = 2 << (data[10] & 7)
    return all(data[13 + 3 * i:16 + 3 * i] == bytes((i, i, i)) for i in range(n))


def first_frame_shape(path):
    data = open(path, "rb").read()
    pos = 13
    if data[10] & 0x80:
        pos += 3 << ((data[10] & 7) + 1)
    while data[pos] == 0x21:
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    width = int.from_bytes(data[pos + 5:pos + 7], "little")
    height = int.from_bytes(data[pos + 7:pos + 9], "little")
    return width, height, bool(data[pos + 9] & 0x40)


def codes(path, out):
    r = subprocess.run(["giftext", "-z", path], capture_output=True, check=True)
    numbers = []
    for line in r.stdout.decode("latin-1").splitlines():
        head, sep, rest = line.partition(":")
        try:
            int(head, 16)
        except ValueError:
            continue
        if sep:
            numbers += [int(t, 16) for t in rest.split()]
    with open(out, "w") as f:
        f.write(" ".join(map(str, numbers)))


def seeds(folder):
    fixtures(os.path.join(folder, "files"))
    for path in sorted(glob.glob(os.path.join(folder, "files", "*.gif"))):
        data = open(path, "rb").read()
        pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
        while pos < len(data) and data[pos] == 0x21:
            pos += 2
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
        width = int.from_bytes(data[pos + 5:pos + 7], "little")
        height = int.from_bytes(data[pos + 7:pos + 9], "little")
        flags = 1 if data[pos + 9] & 0x40 else 0
        if 1 <= width <= 256 and 1 <= height <= 256:
            name = os.path.basename(path)[:-4]
            write(os.path.join(folder, name), bytes((width - 1, height - 1, flags, 0)) + data[pos + 10:])


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "fixtures":
        fixtures(sys.argv[2])
    elif command == "decode":
        decode(sys.argv[2])
    elif command == "seeds":
        seeds(sys.argv[2])
    elif command == "codes":
        codes(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
