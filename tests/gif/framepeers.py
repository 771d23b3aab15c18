#!/usr/bin/python3
"""The peers' side of the GIF picture tests: animations and extension blocks made by
gifbuild, ImageMagick, Pillow and gifsicle, and what the peers read from a file.

  framepeers.py fixtures DIR   writes the fixtures (NAME.gif) into DIR
  framepeers.py describe FILE OUT
                               what ImageMagick and Pillow read: per frame the delay,
                               disposal and page geometry (identify), then Pillow's
                               frame count, loop, durations, disposals and transparency;
                               then giflib's reading (gifbuild -d): the blocks in order
                               with each frame's pixels as colours, and gifsicle --info
  framepeers.py check DIR ORIGINAL:OURS...
                               for each pair of files in DIR: both described into
                               NAME.txt as above, and gifdiff's exit status into
                               OURS.gifdiff (one process for all: starting processes from
                               Wine is slow)
"""
import os
import re
import subprocess
import sys

from PIL import Image

SCREEN = """screen width 6
screen height 4
screen colors 4
screen background 0
pixel aspect byte 0

screen map
	rgb 000 000 000 is a
	rgb 255 000 000 is b
	rgb 000 255 000 is c
	rgb 000 000 255 is d
end
"""

IMAGE = """
image # 1
image left 0
image top 0
image bits 6 by 4
abcdab
bcdabc
cdabcd
dabcda
"""

# Blocks in front of the image, as gifbuild text.
GIFBUILD = {
    "comment": "comment\nfirst line\nsecond line\nend\n",
    "loop0": "netscape loop 0\n",
    "loop1": "netscape loop 1\n",
    "loop65535": "netscape loop 65535\n",
    "animexts": "extension ff\nANIMEXTS1.0\n\\x03\\x01\\x05\\x00\nend\n",
    "app10": "extension ff\nNETSCAPE20\n\\x03\\x01\\x05\\x00\nend\n",
    "app12": "extension ff\nNETSCAPE2.0X\n\\x03\\x01\\x05\\x00\nend\n",
    "xmp": "extension ff\nXMP DataXMP\n<x:xmpmeta xmlns:x='adobe:ns:meta/'/>\nmore data\nend\n",
    "plaintext": "plaintext\n\\x00\\x00\\x00\\x00\\x06\\x00\\x04\\x00\\x01\\x01\\x01\\x00\nhello\nend\n",
    "graphics": "graphics control\n\tdisposal mode 2\n\tuser input flag on\n\tdelay 33\n\ttransparent index 1\nend\n",
}


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


def fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    for name, blocks in GIFBUILD.items():
        text = SCREEN + ("\n" + blocks if name.startswith("loop") else "") + IMAGE
        if not name.startswith("loop"):
            text = SCREEN + "\n" + blocks + IMAGE
        with open(p("gb-" + name + ".txt"), "w") as f:
            f.write(text)
        with open(p("gb-" + name + ".txt")) as src, open(p("gb-" + name + ".gif"), "wb") as out:
            run("gifbuild", stdin=src, stdout=out)
    frames = []
    for i, colour in enumerate(("red", "blue", "yellow", "green")):
        frames += ["-delay", str(10 * (i + 1)), "-dispose", ("None", "Background", "Previous", "None")[i],
                   "-page", "16x12+%d+%d" % (i, i), "-size", "%dx%d" % (10 - i, 8 - i), "xc:" + colour]
    run("convert", "-loop", "2", *frames, p("im-anim.gif"))
    run("convert", p("im-anim.gif"), "-interlace", "GIF", p("im-anim-i.gif"))
    run("convert", "-seed", "4", "-size", "40x30", "plasma:", "-colors", "64", "-delay", "5",
        "(", "+clone", "-roll", "+3+2", ")", "(", "+clone", "-roll", "+3+2", ")", "-loop", "0", p("im-plasma.gif"))
    run("gifsicle", "-O3", p("im-plasma.gif"), "-o", p("opt.gif"))
    run("gifsicle", "--unoptimize", p("opt.gif"), "-o", p("unopt.gif"))
    # Pillow: a table per frame and a transparent index.
    images = []
    for shade in (40, 120, 200):
        im = Image.new("P", (12, 9))
        im.putpalette([shade, 0, 255 - shade] * 4 + [0, shade, 0] * 4)
        im.putdata([(x + y) % 8 for y in range(9) for x in range(12)])
        images.append(im)
    images[0].save(p("pil-local.gif"), save_all=True, append_images=images[1:], duration=[70, 80, 90],
                   transparency=3, disposal=[1, 2, 1], loop=5)


def giflib_view(path):
    """What giflib reads, from gifbuild's dump: the blocks in file order, colour tables
    left out and every pixel written as its colour from the table in force ("-" for the
    transparent index), so equal pictures compare equal whatever their tables."""
    dump = subprocess.run(["gifbuild", "-d", path], capture_output=True, check=True).stdout
    lines = dump.decode("latin-1").split("\n")
    view, screen_map, image_map, transparent = [], [], None, -1
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        words = line.split()
        if not words or line.startswith("#") or words[:2] == ["screen", "colors"]:
            continue
        if words[1:2] == ["map"]:
            table = []
            while i < len(lines) and lines[i].strip() != "end":
                m = re.match(r"\s*rgb (\d+) (\d+) (\d+) is (.)", lines[i])
                if m:
                    table.append((m.group(4), "%02x%02x%02x" % tuple(int(m.group(k)) for k in (1, 2, 3))))
                i += 1
            i += 1
            if words[0] == "screen":
                screen_map = table
            else:
                image_map = table
            continue
        if words[:2] == ["transparent", "index"]:
            transparent = int(words[2])
        if words[:2] == ["image", "#"]:
            image_map = None
        if words[:2] == ["image", "interlaced"]:
            continue  # the row order is the writer's choice: frames with a table of their own are saved plain
        if words[:2] == ["image", "bits"]:
            view.append(line.strip())
            height = int(words[4])
            table = image_map if image_map is not None else screen_map
            colours = {c: ("-" if k == transparent else rgb) for k, (c, rgb) in enumerate(table)}
            for row in lines[i:i + height]:
                view.append(" ".join(colours.get(c, "?") for c in row))
            i += height
            transparent = -1
            continue
        view.append(line.strip())
    return view


def gifsicle_view(path):
    info = subprocess.run(["gifsicle", "--info", path], capture_output=True, text=True)
    if info.returncode != 0:
        return ["gifsicle refuses the file"]
    # Table sizes and row order are the writer's choice; the rest is the animation.
    return [l.strip().replace(" interlaced", "") for l in info.stdout.splitlines()[1:] if "color table" not in l]


def describe(path, out):
    identify = subprocess.run(["identify", "-format", "%T %D %W %H %w %h %X %Y\n", path],
                              capture_output=True, text=True, check=True).stdout
    im = Image.open(path)
    lines = [identify.strip(), "frames %d loop %s" % (getattr(im, "n_frames", 1), im.info.get("loop"))]
    for i in range(getattr(im, "n_frames", 1)):
        im.seek(i)
        lines.append("duration %s disposal %s transparency %s" % (
            im.info.get("duration"), getattr(im, "disposal_method", None), im.info.get("transparency")))
    lines += ["giflib:"] + giflib_view(path) + ["gifsicle:"] + gifsicle_view(path)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def check(folder, pairs):
    described = set()
    for pair in pairs:
        original, ours = (os.path.join(folder, name) for name in pair.split(":"))
        for path in (original, ours):
            if path in described:
                continue
            described.add(path)
            try:
                describe(path, path + ".txt")
            except Exception as e:  # the test shows what failed
                with open(path + ".txt", "w") as f:
                    f.write("(failed: %s)\n" % e)
        rc = subprocess.run(["gifdiff", "-q", original, ours], stdout=subprocess.DEVNULL).returncode
        with open(ours + ".gifdiff", "w") as f:
            f.write("%d\n" % rc)


if __name__ == "__main__":
    if sys.argv[1] == "fixtures":
        fixtures(sys.argv[2])
    elif sys.argv[1] == "describe":
        describe(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown command " + sys.argv[1])
