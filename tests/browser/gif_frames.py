"""A GIF's frames as an independent decoder reports them, and the whole
frames a viewer shows, composed by the GIF rules."""

import subprocess
from dataclasses import dataclass, field


@dataclass
class Frame:
    left: int
    top: int
    width: int
    height: int
    disposal: int = 0
    delay: int = 0  # hundredths of a second
    transparent: int = -1  # palette index shown as transparent, -1 for none
    palette: list = field(default_factory=list)  # (r, g, b) per index; local, else global
    indices: bytes = b""  # width * height palette indices, rows top to bottom


@dataclass
class Gif:
    width: int
    height: int
    loop: int = None  # the looping extension's count, None when absent
    frames: list = field(default_factory=list)


@dataclass
class Composed:
    width: int
    height: int
    loop: int
    frames: list  # one RGBA bytes object of width * height * 4 per frame
    delays: list  # hundredths of a second, per frame


def decode(decoder, path):
    """Runs the independent decoder on `path` and parses what it prints."""
    result = subprocess.run([decoder, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("%s %s exited with %d: %s" % (
            decoder, path, result.returncode, result.stderr.decode("utf-8", "replace")))
    return parse(result.stdout.decode("ascii"))


def parse(text):
    """Reads the decoders' shared text format (see tests/decoders/gifdump.cpp):
    "screen W H", "loop N" or "loop none", then per frame a "frame ..." line of
    key/value pairs, a "colors rrggbb ..." line and one "row <hex>" per row."""
    gif = None
    frame = None
    rows = []

    def finish():
        if frame is not None:
            frame.indices = bytes.fromhex("".join(rows))
            if len(frame.indices) != frame.width * frame.height:
                raise ValueError("frame %d: %d pixels for %dx%d" % (
                    len(gif.frames), len(frame.indices), frame.width, frame.height))
            gif.frames.append(frame)

    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        if word == "screen":
            width, height = map(int, rest.split())
            gif = Gif(width, height)
        elif word == "loop":
            gif.loop = None if rest == "none" else int(rest)
        elif word == "frame":
            finish()
            fields = rest.split()
            values = dict(zip(fields[1::2], map(int, fields[2::2])))
            frame = Frame(left=values["left"], top=values["top"], width=values["width"],
                          height=values["height"], disposal=values["disposal"],
                          delay=values["delay"], transparent=values["transparent"])
            rows = []
        elif word == "colors":
            frame.palette = [tuple(bytes.fromhex(c)) for c in rest.split()]
        elif word == "row":
            rows.append(rest)
        elif line:
            raise ValueError("unexpected line from the decoder: %r" % line[:60])
    finish()
    if gif is None:
        raise ValueError("the decoder printed no screen line")
    return gif


def compose(gif):
    """The frames as a browser shows them. The screen starts transparent
    (browsers do not paint the background colour); each frame draws its
    non-transparent pixels over what is there; before the next frame its
    disposal applies: 2 clears its rectangle to transparent, 3 puts back what
    lay there before it was drawn, 0 and 1 leave it."""
    width, height = gif.width, gif.height
    canvas = bytearray(width * height * 4)
    frames = []
    for frame in gif.frames:
        before = bytes(canvas)
        for row in range(frame.height):
            y = frame.top + row
            if y >= height:
                break
            for column in range(frame.width):
                x = frame.left + column
                if x >= width:
                    break
                index = frame.indices[row * frame.width + column]
                if index == frame.transparent:
                    continue
                if index >= len(frame.palette):
                    raise ValueError("pixel (%d,%d) has index %d beyond the %d colours"
                                     % (x, y, index, len(frame.palette)))
                offset = (y * width + x) * 4
                canvas[offset:offset + 3] = bytes(frame.palette[index])
                canvas[offset + 3] = 255
        frames.append(bytes(canvas))
        if frame.disposal == 2:
            for y in range(frame.top, min(frame.top + frame.height, height)):
                for x in range(frame.left, min(frame.left + frame.width, width)):
                    offset = (y * width + x) * 4
                    canvas[offset:offset + 4] = b"\0\0\0\0"
        elif frame.disposal == 3:
            canvas[:] = before
    return Composed(width, height, gif.loop, frames, [frame.delay for frame in gif.frames])
