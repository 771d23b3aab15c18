#!/usr/bin/python3
"""The peers' side of the colour reduction tests: source pictures made by ImageMagick,
and what Pillow and netpbm make of them.

  reducepeers.py fixtures DIR   in DIR: rose1/4/8/8rle/15/16/24/32.bmp (ImageMagick's
                                rose at those depths) with NAME.rgb, Pillow's decoding as
                                raw RGB rows top-down; photo.bmp (the bluebells photo at
                                96 x 72), logo.bmp (160 x 120), plasma.bmp (64 x 48, fixed
                                seed), each with NAME.rgb, NAME.gray (Pillow's
                                convert("L")), NAME.gray4 and NAME.pal (pnmremap -nofs to
                                the four greys and to the palette in pal.txt, as raw RGB)
  reducepeers.py photo FILE W H the photo resized to W x H as a 24-bit BMP
  reducepeers.py bmp FILE OUT   Pillow's reading of an 8-bit BMP: width, height, then
                                the 256 palette entries as r g b, then the pixels' indices
                                top-down, all as integers separated by spaces
"""
import os
import subprocess
import sys

from PIL import Image

PHOTO = "/usr/share/doc/imagemagick-6-common/html/images/bluebells_lin.jpg"
# A palette for the given-palette method: no two entries equally near most colours.
PALETTE = [(0, 0, 0), (250, 250, 250), (200, 30, 40), (30, 160, 60), (40, 60, 200),
           (230, 210, 60), (120, 80, 40), (140, 140, 150)]


def run(*args):
    subprocess.run(args, check=True)


def write_raw(image, path):
    with open(path, "wb") as f:
        f.write(image.convert("RGB").tobytes())


def remap(src_bmp, palette, out, tmp):
    ppm = tmp + ".ppm"
    pal = tmp + ".map.ppm"
    Image.open(src_bmp).convert("RGB").save(ppm)
    mapimage = Image.new("RGB", (len(palette), 1))
    mapimage.putdata(palette)
    mapimage.save(pal)
    with open(tmp + ".out.ppm", "wb") as f:
        subprocess.run(["pnmremap", "-nofs", "-quiet", "-mapfile=" + pal, ppm], stdout=f, check=True)
    write_raw(Image.open(tmp + ".out.ppm"), out)


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    depths = {
        "rose1": ["-monochrome", "BMP3:"],
        "rose4": ["-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:"],
        "rose8": ["-type", "Palette", "-compress", "None", "BMP3:"],
        "rose8rle": ["-type", "Palette", "BMP3:"],
        "rose15": ["-define", "bmp:subtype=RGB555", ""],
        "rose16": ["-define", "bmp:subtype=RGB565", ""],
        "rose24": ["BMP3:"],
        "rose32": ["-alpha", "set", "-define", "bmp:subtype=ARGB8888", ""],
    }
    for name, args in depths.items():
        run("convert", "rose:", *args[:-1], args[-1] + p(name + ".bmp"))
        write_raw(Image.open(p(name + ".bmp")), p(name + ".rgb"))
    run("convert", PHOTO, "-resize", "96x72!", "BMP3:" + p("photo.bmp"))
    run("convert", "logo:", "-resize", "160x120!", "BMP3:" + p("logo.bmp"))
    run("convert", "-seed", "7", "-size", "64x48", "plasma:", "BMP3:" + p("plasma.bmp"))
    with open(p("pal.txt"), "w") as f:
        f.write(" ".join("%d %d %d" % c for c in PALETTE))
    grays = [(v, v, v) for v in (0, 128, 192, 255)]
    for name in ("photo", "logo", "plasma"):
        image = Image.open(p(name + ".bmp"))
        write_raw(image, p(name + ".rgb"))
        with open(p(name + ".gray"), "wb") as f:
            f.write(image.convert("RGB").convert("L").tobytes())
        remap(p(name + ".bmp"), grays, p(name + ".gray4"), p(name + ".tmp"))
        remap(p(name + ".bmp"), PALETTE, p(name + ".pal"), p(name + ".tmp"))


def photo(path, width, height):
    run("convert", PHOTO, "-resize", "%sx%s!" % (width, height), "BMP3:" + path)


def bmp(path, out):
    image = Image.open(path)
    values = [image.width, image.height]
    palette = image.getpalette() or []
    palette = (palette + [0] * 768)[:768]
    values += palette
    values += list(image.getdata())
    with open(out, "w") as f:
        f.write(" ".join(str(v) for v in values))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "fixtures":
        fixtures(sys.argv[2])
    elif command == "photo":
        photo(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "bmp":
        bmp(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)
