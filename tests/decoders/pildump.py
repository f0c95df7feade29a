#!/usr/bin/python3
"""pildump: prints what Pillow decodes from a GIF file, for tests that check
our GIFs with a decoder nobody here wrote. Run it with /usr/bin/python3 (the
interpreter Debian's python3-pil is installed for).

    /usr/bin/python3 pildump.py FILE

The output is the text format of gifdump.cpp (read its header comment):
"screen", "loop", then per frame a "frame" line, a "colors" line and one "row"
line per pixel row with the frame's own indices.

How the values are taken from Pillow:
- Pillow composes each frame onto the previous ones and may turn later frames
  into RGB, so the frame's own indices are not in the composed image. Each
  frame's image data is instead run through Pillow's own GIF decoder (the one
  Image.load uses) into an empty image of the frame's size, with no
  transparency, from the position Pillow's parser found for it. Rows come out
  in display order, also for interlaced frames.
- left, top, width, height and the interlace flag come from the frame's tile,
  delay from info["duration"] / 10, the transparent index from the frame's
  graphic control extension as Pillow parsed it.
- Pillow keeps the previous frame's disposal when a frame gives disposal 0;
  the script resets it before each frame, so the value printed is the frame's.
- "screen" is Pillow's canvas size, which Pillow enlarges to hold a frame
  that reaches beyond the logical screen.
- Pillow drops a colour table that is exactly the grey ramp (entry i is
  i, i, i); then "colors gray" is printed instead of the entries.
Exits with status 1 and a message on standard error when Pillow fails.
"""

import sys

from PIL import Image


def table(palette):
    if palette is None:
        return "colors"
    if palette is False:
        return "colors gray"
    raw = palette.palette
    return "colors" + "".join(" " + raw[i:i + 3].hex() for i in range(0, len(raw), 3))


def frame_rows(path, tile):
    _, (x0, y0, x1, y1), offset, (bits, interlace, _) = tile
    width, height = x1 - x0, y1 - y0
    if width == 0 or height == 0:
        return width, height, ["row"] * height
    frame = Image.new("P", (width, height))
    decoder = Image._getdecoder("P", "gif", (bits, interlace, -1))
    decoder.setimage(frame.im, (0, 0, width, height))
    with open(path, "rb") as f:
        f.seek(offset)
        data = b""
        while True:
            more = f.read(65536)
            if not more:
                raise OSError("image data ends early")
            data += more
            used, error = decoder.decode(data)
            if used < 0:
                if error < 0:
                    raise OSError("decoder error %d" % error)
                break
            data = data[used:]
    pixels = frame.tobytes()
    return width, height, ["row " + pixels[y * width:(y + 1) * width].hex() for y in range(height)]


def dump(path):
    out = []
    im = Image.open(path)
    out.append("screen %d %d" % im.size)
    frames = []
    n = 0
    while True:
        if n > 0:
            im.disposal_method = 0
            try:
                im.seek(n)
            except EOFError:
                break
        tile = im.tile[0]
        _, (x0, y0, x1, y1), _, (_, interlace, _) = tile
        transparent = im._frame_transparency
        palette = im._frame_palette
        local = palette is not im.global_palette
        header = ("frame %d left %d top %d width %d height %d delay %d disposal %d "
                  "transparent %d interlace %d local %d") % (
            n, x0, y0, x1 - x0, y1 - y0, im.info.get("duration", 0) // 10,
            im.disposal_method, -1 if transparent is None else transparent,
            1 if interlace else 0, 1 if local else 0)
        _, _, rows = frame_rows(path, tile)
        frames.append([header, table(palette)] + rows)
        n += 1
    loop = im.info.get("loop")
    out.append("loop none" if loop is None else "loop %d" % loop)
    for f in frames:
        out.extend(f)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: pildump.py FILE\n")
        return 2
    try:
        sys.stdout.write(dump(sys.argv[1]))
    except Exception as e:  # any failure of Pillow is a failed decode
        sys.stderr.write("pildump: %s: %s\n" % (sys.argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
