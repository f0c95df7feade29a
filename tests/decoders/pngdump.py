#!/usr/bin/python3
"""pngdump.py: prints what Pillow decodes from a PNG file, for tests that
check our PNGs with a reader nobody here wrote.

    pngdump.py FILE

Output:

    mode <P|RGB|...> size <width> <height>
    transparency <index>          (indexed images with a transparent index only)
    palette <rrggbb> ...          (indexed images: every palette entry)
    row <hex>                     one line per row, top to bottom: two hex
                                  digits per palette index (mode P) or six per
                                  pixel (mode RGB)

Exits with status 1 and a message on standard error when Pillow cannot read
the file.
"""
import sys

from PIL import Image


def main():
    try:
        image = Image.open(sys.argv[1])
        image.load()
    except Exception as error:  # pylint: disable=broad-except
        print(f"pngdump: {sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    width, height = image.size
    print(f"mode {image.mode} size {width} {height}")
    if image.mode == "P":
        if "transparency" in image.info:
            transparency = image.info["transparency"]
            if isinstance(transparency, bytes):
                transparency = transparency.find(b"\0")
            print(f"transparency {transparency}")
        palette = image.getpalette() or []
        print("palette " + " ".join(bytes(palette[i:i + 3]).hex()
                                     for i in range(0, len(palette), 3)))
        data = list(image.getdata())
        for y in range(height):
            print("row " + bytes(data[y * width:(y + 1) * width]).hex())
    else:
        rgb = image.convert("RGB")
        data = rgb.tobytes()
        for y in range(height):
            print("row " + data[y * width * 3:(y + 1) * width * 3].hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
