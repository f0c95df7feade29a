#!/usr/bin/python3
"""Shows GIFs to headless Chromium and checks every frame it decodes.

The browser decodes each GIF with the page's ImageDecoder (decode.html) and
posts every frame back as RGBA to a small HTTP server on 127.0.0.1. The same
GIF is decoded by an independent decoder under tests/decoders, whose raw
frames this script composes by the GIF rules (screen starts transparent,
transparent index leaves what lies below, disposal 2 clears the frame's
rectangle to transparent, disposal 3 restores what was there before). Each
browser frame must equal the composed frame pixel for pixel: alpha exactly,
and the colour wherever the pixel is not transparent.

Subcommands:
  outside   GIFs made here by ImageMagick and gifsicle (the harness checks itself)
  programs  the demo animation and portraits rendered by avanim and avface
  files     any GIFs named on the command line

Exit status: 0 all frames match, 1 a mismatch or failure, 77 Chromium absent.
"""

import argparse
import base64
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # leave no cache in the source tree
import gif_frames  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
CHROMIUM_FLAGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--mute-audio",
]


class Failure(Exception):
    pass


# ---------------------------------------------------------------- browser side


class _Handler(http.server.BaseHTTPRequestHandler):
    """Serves the page and the GIFs; collects the answers the page posts."""

    def log_message(self, *args):  # keep the test output for real findings
        pass

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        state = self.server.state
        path = self.path.split("?", 1)[0]
        if path == "/":
            self._send(200, state["page"], "text/html; charset=utf-8")
        elif path.startswith("/gif/") and path[5:].isdigit() and int(path[5:]) < len(state["gifs"]):
            self._send(200, state["gifs"][int(path[5:])], "image/gif")
        else:
            self._send(404, b"not found", "text/plain")

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path = self.path
        if path.startswith("/result/") and path[8:].isdigit():
            with state["lock"]:
                state["answers"][int(path[8:])] = json.loads(body)
                if len(state["answers"]) == len(state["gifs"]):
                    state["done"].set()
            self._send(200, b"ok", "text/plain")
        else:
            self._send(404, b"not found", "text/plain")


def find_chromium(explicit):
    for candidate in [explicit, os.environ.get("CHROMIUM"), "/usr/bin/chromium",
                      shutil.which("chromium"), shutil.which("chromium-browser")]:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


def stop_process_group(process):
    """Ends the browser and every helper process it started, by its group."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    # Helpers (zygote, renderer) may outlive the main process by a moment.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def decode_in_chromium(chromium, gifs, timeout):
    """Returns, for each GIF's bytes, the browser's answer: frames as RGBA."""
    state = {
        "page": open(os.path.join(HERE, "decode.html"), "rb").read(),
        "gifs": gifs,
        "answers": {},
        "lock": threading.Lock(),
        "done": threading.Event(),
    }
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
    server.state = state
    server.daemon_threads = True
    serving = threading.Thread(target=server.serve_forever, daemon=True)
    serving.start()
    profile = tempfile.mkdtemp(prefix="quendrel-chromium-")
    log = tempfile.TemporaryFile()
    url = "http://127.0.0.1:%d/?count=%d" % (server.server_address[1], len(gifs))
    process = subprocess.Popen(
        [chromium, *CHROMIUM_FLAGS, "--user-data-dir=" + profile, url],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
        start_new_session=True)
    try:
        deadline = time.monotonic() + timeout
        while not state["done"].wait(0.2):
            if process.poll() is not None:
                raise Failure("Chromium ended with status %d before answering\n%s"
                              % (process.returncode, tail(log)))
            if time.monotonic() > deadline:
                raise Failure("Chromium gave %d of %d answers within %d s\n%s"
                              % (len(state["answers"]), len(gifs), timeout, tail(log)))
    finally:
        stop_process_group(process)
        server.shutdown()
        server.server_close()
        shutil.rmtree(profile, ignore_errors=True)
    return [state["answers"][i] for i in range(len(gifs))]


def tail(log, lines=20):
    log.seek(0)
    text = log.read().decode("utf-8", "replace").splitlines()
    return "Chromium's last output:\n  " + "\n  ".join(text[-lines:])


# ---------------------------------------------------------------- comparison


def describe_pixel(rgba, offset):
    r, g, b, a = rgba[offset:offset + 4]
    return "transparent" if a == 0 else "%02x%02x%02x alpha %d" % (r, g, b, a)


def compare(name, expected, answer):
    """Returns a list of findings; empty when the browser agrees."""
    if "error" in answer:
        return ["%s: the browser could not decode it: %s" % (name, answer["error"])]
    findings = []
    if answer["frameCount"] != len(expected.frames):
        findings.append("%s: the browser sees %d frames, the GIF holds %d"
                        % (name, answer["frameCount"], len(expected.frames)))
    # The browser reports the looping extension's count as its repetition
    # count, a count of 0 as Infinity (JSON null). Still pictures have none.
    if expected.loop is not None and len(expected.frames) > 1:
        want_loop = None if expected.loop == 0 else expected.loop
        if answer["repetitionCount"] != want_loop:
            findings.append("%s: the browser repeats it %s times, the GIF's count is %d"
                            % (name, answer["repetitionCount"], expected.loop))
    for index, (want, got) in enumerate(zip(expected.frames, answer["frames"])):
        where = "%s frame %d" % (name, index)
        if (got["width"], got["height"]) != (expected.width, expected.height):
            findings.append("%s: the browser's frame is %dx%d, the screen %dx%d"
                            % (where, got["width"], got["height"], expected.width, expected.height))
            continue
        if got["duration"] != expected.delays[index] * 10000:  # microseconds
            findings.append("%s: the browser shows it for %s us, the GIF says %d/100 s"
                            % (where, got["duration"], expected.delays[index]))
        rgba = base64.b64decode(got["rgba"])
        wrong = []
        for offset in range(0, len(want), 4):
            alpha = rgba[offset + 3]
            if alpha != want[offset + 3] or (alpha != 0 and rgba[offset:offset + 3] != want[offset:offset + 3]):
                wrong.append(offset // 4)
        if wrong:
            samples = []
            for pixel in wrong[:5]:
                x, y = pixel % expected.width, pixel // expected.width
                samples.append("(%d,%d) browser %s, GIF %s" % (
                    x, y, describe_pixel(rgba, pixel * 4), describe_pixel(want, pixel * 4)))
            findings.append("%s: %d pixels differ, e.g. %s" % (where, len(wrong), "; ".join(samples)))
    return findings


def check(chromium, decoder, paths, timeout, require=None):
    """Checks the named GIFs; `require` may test each decoded GIF further."""
    gifs = [open(path, "rb").read() for path in paths]
    expected = [gif_frames.compose(gif_frames.decode(decoder, path)) for path in paths]
    answers = decode_in_chromium(chromium, gifs, timeout)
    findings = []
    for path, want, answer in zip(paths, expected, answers):
        name = os.path.basename(path)
        found = compare(name, want, answer)
        findings += found
        if not found:
            count = len(want.frames)
            print("%s: %d frame%s of %dx%d match" % (name, count, "" if count == 1 else "s",
                                                     want.width, want.height))
    if require:
        findings += require(paths, expected)
    if findings:
        raise Failure("\n".join(findings))


# ---------------------------------------------------------------- test inputs


def run(command, cwd=None, expect_status=0):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, timeout=120)
    if result.returncode != expect_status:
        raise Failure("%s exited with %d (expected %d):\n%s" % (
            " ".join(command), result.returncode, expect_status,
            result.stdout.decode("utf-8", "replace")))
    return result.stdout.decode("utf-8", "replace")


def make_outside_gifs(directory):
    """GIFs made by ImageMagick and gifsicle, covering what browsers must compose:
    transparency with disposal 2 (the animation program's kind of file), frames
    smaller than the screen at offsets, disposal 1 and 3, local colour tables
    and interlacing."""
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
    paths = []

    # A figure on a transparent canvas in each frame, cleared after each.
    poses = []
    for n, (colour, x) in enumerate([("red", 10), ("blue", 30), ("#30c060", 50)]):
        pose = os.path.join(directory, "pose%d.gif" % n)
        run([convert, "-size", "90x110", "xc:none", "-fill", colour,
             "-draw", "rectangle %d,20 %d,90" % (x, x + 25),
             "-fill", "#fce4a0", "-draw", "circle %d,15 %d,5" % (x + 12, x + 12), pose])
        poses.append(pose)
    path = os.path.join(directory, "magick_disposal2.gif")
    run([convert, "-dispose", "Background", "-delay", "10", *poses, "-loop", "0", path])
    paths.append(path)

    # The same frames, optimised by gifsicle into sub-rectangles with
    # transparency drawn over the frame before, then with disposal 3.
    path = os.path.join(directory, "gifsicle_optimised.gif")
    run(["gifsicle", "-O3", "--disposal=none", "--loopcount=5", "--delay=5", *poses, "-o", path])
    paths.append(path)
    # An opaque backdrop, then small frames at offsets: one put back with
    # disposal 3, one cleared to transparent with disposal 2, one left.
    backdrop = os.path.join(directory, "backdrop.gif")
    run([convert, "-size", "90x110", "gradient:yellow-navy", "-colors", "64", backdrop])
    spots = []
    for n, colour in enumerate(["red", "lime", "magenta"]):
        spot = os.path.join(directory, "spot%d.gif" % n)
        run([convert, "-size", "20x16", "xc:none", "-fill", colour,
             "-draw", "circle 10,8 10,1", spot])
        spots.append(spot)
    path = os.path.join(directory, "gifsicle_offsets.gif")
    run(["gifsicle", "--loopcount=3", "--disposal=none", backdrop,
         "--disposal=previous", "--position", "10,12", spots[0],
         "--disposal=background", "--position", "40,50", spots[1],
         "--disposal=none", "--position", "65,90", spots[2],
         "--position", "3,3", spots[0], "-o", path])
    paths.append(path)

    # Interlaced frames of different sizes, each with its own colour table.
    path = os.path.join(directory, "magick_interlaced.gif")
    run([convert, "-dispose", "None", backdrop, poses[1], "-page", "+30+40", spots[2],
         "-interlace", "GIF", path])
    paths.append(path)

    # An opaque picture with a full 256-colour table, like a portrait.
    path = os.path.join(directory, "magick_opaque.gif")
    run([convert, "-size", "100x100", "plasma:fractal", "-seed", "7", "+dither",
         "-colors", "256", path])
    paths.append(path)
    return paths


SPECIES = ("rodent", "equine", "feline", "canine", "musteline")


def run_programs(directory, avanim, avface, art):
    """What the README's demo shows, rendered from the sample art and its
    character files: each species walking in the four directions and in the
    other poses, and its portrait with a border."""
    for name in ("player.qpk", "portrait.qpk") + tuple(s + ".ini" for s in SPECIES):
        shutil.copy(os.path.join(art, name), directory)
    paths = []
    for number, species in enumerate(SPECIES):
        walk = "walk-%s.gif" % species
        run([avanim, "-s%d" % (number * 9), "-d%d" % (10 + number * 20), walk, species + ".ini",
             "@S2", "@S3", "@E2", "@E3", "@N2", "@N3", "@W2", "@W3",
             "@S0", "@E1", "@W1", "@N0", "@S4", "@E4", "@N4", "@W4"], cwd=directory)
        paths.append(os.path.join(directory, walk))
        face = "portrait-%s.gif" % species
        run([avface, "-b%d" % (number * 9), face, species + ".ini"], cwd=directory)
        paths.append(os.path.join(directory, face))
    return paths


def require_our_animation(paths, expected):
    """The animation must look like a figure on a transparent canvas: every
    frame partly transparent and partly drawn; a portrait is wholly opaque."""
    findings = []
    for path, gif in zip(paths, expected):
        name = os.path.basename(path)
        for index, rgba in enumerate(gif.frames):
            alphas = set(rgba[3::4])
            if name.startswith("walk") and alphas != {0, 255}:
                findings.append("%s frame %d is not a figure on a transparent canvas" % (name, index))
            if name.startswith("portrait") and alphas != {255}:
                findings.append("%s is not opaque" % name)
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--chromium", help="browser to run (default /usr/bin/chromium)")
    parser.add_argument("--decoder", required=True, help="the independent GIF dump program")
    parser.add_argument("--timeout", type=int, default=120, help="seconds to wait for the browser")
    sub = parser.add_subparsers(dest="what", required=True)
    sub.add_parser("outside")
    programs = sub.add_parser("programs")
    programs.add_argument("--avanim", required=True)
    programs.add_argument("--avface", required=True)
    programs.add_argument("--art", required=True, help="directory holding the sample art")
    files = sub.add_parser("files")
    files.add_argument("gif", nargs="+")
    args = parser.parse_args()

    chromium = find_chromium(args.chromium)
    if chromium is None:
        print("SKIP: Chromium is not installed (scripts/install-deps installs it)")
        return SKIP
    work = tempfile.mkdtemp(prefix="quendrel-browser-")
    try:
        require = None
        if args.what == "outside":
            paths = make_outside_gifs(work)
        elif args.what == "programs":
            paths = run_programs(work, args.avanim, args.avface, args.art)
            require = require_our_animation
        else:
            paths = args.gif
        check(chromium, args.decoder, paths, args.timeout, require)
    except (Failure, subprocess.TimeoutExpired, OSError) as error:
        print("FAIL: %s" % error)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: Chromium shows every frame as the GIF holds it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
