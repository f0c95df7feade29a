#!/usr/bin/python3
"""Tests avserve as a real process on a free 127.0.0.1 port.

Every picture the service sends is compared byte for byte with what avanim or
avface write for the same character file and options, and decoded by Pillow.
The server is started and stopped by the tests; nothing here depends on time
except the server's own request timeout, which some tests wait out.

    serve_test.py --avserve EXE --avanim EXE --avface EXE --art DIR [unittest args]
"""

import argparse
import concurrent.futures
import http.client
import io
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from PIL import Image

ARGS = None


# ------------------------------------------------------------------ helpers


class Server:
    """One avserve process on a port the kernel chose."""

    def __init__(self, art, *extra):
        self.proc = subprocess.Popen(
            [ARGS.avserve, "--art", art, "--port", "0", *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        self.log = []
        first = self.proc.stderr.readline()
        self.log.append(first)
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not m:
            self.proc.kill()
            raise RuntimeError("avserve did not start: " + first + self.proc.stderr.read())
        self.port = int(m.group(1))
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        for line in self.proc.stderr:
            self.log.append(line)

    def log_text(self):
        return "".join(self.log)

    def wait_for_log(self, pattern, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if re.search(pattern, self.log_text()):
                return True
            time.sleep(0.05)
        return False

    def request(self, method, target, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            res = conn.getresponse()
            data = res.read()
            return res.status, {k.lower(): v for k, v in res.getheaders()}, data
        finally:
            conn.close()

    def get(self, target, headers=None):
        return self.request("GET", target, headers=headers)

    def metric(self, text_line_prefix):
        _, _, body = self.get("/metrics")
        for line in body.decode().splitlines():
            if line.startswith(text_line_prefix + " "):
                return float(line.split()[-1])
        return 0.0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=60)
        self._reader.join(timeout=10)
        self.proc.stderr.close()
        return code


def ini_text(colors, gender, species, name=None):
    text = "Colors=" + "".join(chr(c + 32) for c in colors) + "\nSpec=%d%d0\n" % (gender, species)
    if name is not None:
        text += "Name=" + name + "\n"
    return text


def run_program(program, art, ini, args):
    """Runs avanim or avface in a fresh folder; returns the GIF it wrote."""
    with tempfile.TemporaryDirectory() as d:
        for f in ("player.qpk", "portrait.qpk"):
            os.symlink(os.path.join(art, f), os.path.join(d, f))
        with open(os.path.join(d, "c.ini"), "wb") as f:
            f.write(ini if isinstance(ini, bytes) else ini.encode())
        flags = [a for a in args if a.startswith("-")]
        items = [a for a in args if a.startswith("@")]
        subprocess.run([program, *flags, "out.gif", "c.ini", *items], cwd=d,
                       stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(d, "out.gif"), "rb") as f:
            return f.read()


def decode(gif):
    """Size and frame count as Pillow sees them."""
    im = Image.open(io.BytesIO(gif))
    return im.size, getattr(im, "n_frames", 1)


def query(**params):
    return urllib.parse.urlencode(params, safe=",")


# Characters: the sample files' values, edge colours (0, the top of each set,
# values past a set's range that draw gray), every species and gender.
CHARACTERS = [
    ((8, 6, 5, 3, 21, 9, 25, 15, 2, 26), 1, 3, "Rowan Emberfox"),
    ((0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0, 0, None),
    ((14, 14, 39, 19, 39, 29, 29, 29, 29, 29), 2, 4, "Ünïcode name"),
    ((15, 60, 40, 20, 95, 30, 31, 77, 50, 95), 0, 1, "out of range colours"),
    ((4, 13, 8, 17, 11, 4, 2, 7, 18, 22), 1, 2, ""),
]


# ------------------------------------------------------------------- tests


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(ARGS.art, "--timeout", "3")

    @classmethod
    def tearDownClass(cls):
        code = cls.server.stop()
        if code != 0:
            raise AssertionError("avserve exited with %d" % code)

    def character_query(self, colors, gender, species, name):
        params = {"colors": ",".join(map(str, colors)), "gender": gender, "species": species}
        if name is not None:
            params["name"] = name
        return query(**params)

    # Same bytes as the programs, GET and POST, over characters and options.
    def test_same_bytes_as_programs(self):
        anim_options = [
            ({}, []),
            ({"frames": "S0,e1,W2,n3,S4,E4,W4,N4", "delay": "0"}, ["-d0"]),
            ({"frames": "N2,N3", "delay": "7", "shadow": "0"}, ["-d7", "-s0"]),
            ({"shadow": "39", "delay": "65535"}, ["-s39", "-d65535"]),
        ]
        face_options = [({}, []), ({"border": "0"}, ["-b0"]), ({"border": "39"}, ["-b39"])]
        for colors, gender, species, name in CHARACTERS:
            base = self.character_query(colors, gender, species, name)
            status, _, ini = self.server.get("/v1/character.ini?" + base)
            self.assertEqual(status, 200)
            self.assertEqual(ini.decode("utf-8"), ini_text(colors, gender, species, name))
            for opts, args in anim_options:
                items = ["@" + i.upper() for i in opts.get("frames", "").split(",") if i]
                with self.subTest(colors=colors, species=species, opts=opts):
                    expected = run_program(ARGS.avanim, ARGS.art, ini, args + items)
                    extra = "&" + query(**opts) if opts else ""
                    status, headers, got = self.server.get("/v1/anim.gif?" + base + extra)
                    self.assertEqual(status, 200, got)
                    self.assertEqual(headers["content-type"], "image/gif")
                    self.assertEqual(got, expected)
                    self.assertEqual(decode(got), ((90, 110), max(1, len(items))))
                    post_opts = {k: v for k, v in opts.items()}
                    status, headers, posted = self.server.request(
                        "POST", "/v1/anim.gif?" + query(**post_opts), body=ini)
                    self.assertEqual(status, 200, posted)
                    self.assertEqual(posted, expected)
                    self.assertEqual(headers["cache-control"], "no-store")
            for opts, args in face_options:
                with self.subTest(colors=colors, gender=gender, species=species, opts=opts):
                    expected = run_program(ARGS.avface, ARGS.art, ini, args)
                    extra = "&" + query(**opts) if opts else ""
                    status, _, got = self.server.get("/v1/face.gif?" + base + extra)
                    self.assertEqual(status, 200, got)
                    self.assertEqual(got, expected)
                    size, frames = decode(got)
                    self.assertEqual(frames, 1)
                    status, _, posted = self.server.request(
                        "POST", "/v1/face.gif?" + query(**opts), body=ini)
                    self.assertEqual((status, posted), (200, expected))

    # POST takes character files the URL cannot express: Spec digits out of
    # range, bytes below the space, lines in any case, CR LF endings.
    def test_post_odd_character_files(self):
        files = [
            b"",
            b"colors=!!!\r\nSPEC=99\r\n",
            b"Colors=\x7f\x01\xff(&%#5)9\nSpec=2\nName=x\n",
            b"junk\nName=Only a name\n",
        ]
        for body in files:
            with self.subTest(body=body):
                expected = run_program(ARGS.avanim, ARGS.art, body, ["@S1", "@W4"])
                status, _, got = self.server.request("POST", "/v1/anim.gif?frames=S1,W4", body=body)
                self.assertEqual((status, got), (200, expected))
                expected = run_program(ARGS.avface, ARGS.art, body, ["-b3"])
                status, _, got = self.server.request("POST", "/v1/face.gif?border=3", body=body)
                self.assertEqual((status, got), (200, expected))

    def test_character_json_reads_a_file(self):
        with open(os.path.join(ARGS.art, "quendrel.ini"), "rb") as f:
            sample = f.read()
        status, _, body = self.server.request("POST", "/v1/character.json", body=sample)
        self.assertEqual(status, 200)
        state = json.loads(body)
        # Back to a URL and to the file again: the same text.
        target = "/v1/character.ini?" + self.character_query(
            state["colors"], state["gender"], state["species"], state["name"])
        self.assertEqual(self.server.get(target)[2], sample)
        status, _, body = self.server.request("POST", "/v1/character.json",
                                              body=b"Name=a\nName=b\n")
        self.assertEqual(status, 400)
        # The answer is JSON whatever bytes the name holds: UTF-8 passes as
        # it is, other bytes read as Latin-1, quotes and controls escaped.
        for name, expected in ((b"\xc3\xa9t\xc3\xa9", "\u00e9t\u00e9"),
                               (b"\xe9t\xe9", "\u00e9t\u00e9"),
                               (b"a\xed\xa0\x80b\xf4\x90\x80\x80", "a\u00ed\u00a0\u0080b\u00f4\u0090\u0080\u0080"),
                               (b"cut \xe2\x82", "cut \u00e2\u0082"),
                               (b'"q\\\x01', '"q\\\x01')):
            with self.subTest(name=name):
                status, _, body = self.server.request("POST", "/v1/character.json",
                                                      body=b"Name=" + name + b"\n")
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body.decode("utf-8"))["name"], expected)

    def test_caching_headers_and_304(self):
        target = "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,10&species=2&frames=E1,E2"
        status, headers, body = self.server.get(target)
        self.assertEqual(status, 200)
        etag = headers["etag"]
        self.assertRegex(etag, r'^"[0-9a-f]{16}"$')  # strong
        self.assertEqual(headers["cache-control"], "public, max-age=31536000, immutable")
        self.assertEqual(int(headers["content-length"]), len(body))

        renders = self.server.metric("avserve_render_seconds_count")
        for inm in [etag, '"nope", ' + etag, "W/" + etag, "*"]:
            with self.subTest(inm=inm):
                status, h304, body304 = self.server.get(target, {"If-None-Match": inm})
                self.assertEqual(status, 304)
                self.assertEqual(body304, b"")
                self.assertEqual(h304["etag"], etag)
                self.assertEqual(h304["cache-control"], "public, max-age=31536000, immutable")
                self.assertNotIn("content-length", h304)
        # No picture was drawn for any of them.
        self.assertEqual(self.server.metric("avserve_render_seconds_count"), renders)
        status, _, _ = self.server.get(target, {"If-None-Match": '"0000000000000000"'})
        self.assertEqual(status, 200)

        # HEAD: the headers of GET, no body.
        status, hhead, bhead = self.server.request("HEAD", target)
        self.assertEqual((status, bhead), (200, b""))
        self.assertEqual(hhead["etag"], etag)
        self.assertEqual(hhead["content-length"], str(len(body)))

    def test_etag_follows_the_picture(self):
        def etag(target):
            status, headers, _ = self.server.request("HEAD", target)
            self.assertEqual(status, 200)
            return headers["etag"]
        gray = "0,0,36,7,36,23,23,23,23,23"
        # What draws the same picture has the same validator...
        same = [
            ("/v1/anim.gif?colors=" + gray, "/v1/anim.gif?colors=15,40,95,20,50,30,90,31,60,70"),
            ("/v1/anim.gif?gender=0&name=A", "/v1/anim.gif?gender=2"),
            ("/v1/anim.gif?frames=e1", "/v1/anim.gif"),
            ("/v1/anim.gif?species=feline", "/v1/anim.gif?species=2"),
            ("/v1/face.gif?gender=1", "/v1/face.gif?gender=unspecified"),
        ]
        for a, b in same:
            with self.subTest(a=a, b=b):
                self.assertEqual(etag(a), etag(b))
        # ...and anything that changes it has another.
        different = ["/v1/anim.gif", "/v1/anim.gif?species=1", "/v1/anim.gif?delay=99",
                     "/v1/anim.gif?shadow=0", "/v1/anim.gif?frames=E1,E1",
                     "/v1/anim.gif?colors=1,0,0,0,0,0,0,0,0,0", "/v1/face.gif",
                     "/v1/face.gif?gender=1", "/v1/face.gif?border=0"]
        tags = [etag(t) for t in different]
        self.assertEqual(len(set(tags)), len(tags))

    def test_bad_input(self):
        long_frames = ",".join(["E1"] * 1001)
        cases = [
            # (method, target, body, status, words the reason must hold)
            ("GET", "/v1/anim.gif?colors=1,2,3", None, 400, "colors"),
            ("GET", "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,10,11", None, 400, "colors"),
            ("GET", "/v1/anim.gif?colors=1,2,3,4,x,6,7,8,9,10", None, 400, "colors"),
            ("GET", "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,", None, 400, "colors"),
            ("GET", "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,96", None, 400, "colors"),
            ("GET", "/v1/anim.gif?colors=-1,2,3,4,5,6,7,8,9,9", None, 400, "colors"),
            ("GET", "/v1/face.gif?gender=3", None, 400, "gender"),
            ("GET", "/v1/face.gif?gender=-1", None, 400, "gender"),
            ("GET", "/v1/anim.gif?species=5", None, 400, "species"),
            ("GET", "/v1/anim.gif?species=dragon", None, 400, "species"),
            ("GET", "/v1/anim.gif?species=", None, 400, "species"),
            ("GET", "/v1/anim.gif?shadow=40", None, 400, "shadow"),
            ("GET", "/v1/anim.gif?shadow=1.5", None, 400, "shadow"),
            ("GET", "/v1/face.gif?border=-2", None, 400, "border"),
            ("GET", "/v1/anim.gif?delay=65536", None, 400, "delay"),
            ("GET", "/v1/anim.gif?delay=ten", None, 400, "delay"),
            ("GET", "/v1/anim.gif?frames=E5", None, 400, "frames"),
            ("GET", "/v1/anim.gif?frames=X1", None, 400, "frames"),
            ("GET", "/v1/anim.gif?frames=E11", None, 400, "frames"),
            ("GET", "/v1/anim.gif?frames=E1,,S1", None, 400, "frames"),
            ("GET", "/v1/anim.gif?frames=" + long_frames, None, 400, "frames"),
            ("GET", "/v1/anim.gif?name=%4", None, 400, "name"),
            ("GET", "/v1/anim.gif?name=%zz", None, 400, "name"),
            ("GET", "/v1/anim.gif?name=a%0Ab", None, 400, "name"),
            ("GET", "/v1/anim.gif?name=" + "n" * 201, None, 400, "name"),
            ("GET", "/v1/anim.gif?border=1", None, 400, "border"),
            ("GET", "/v1/face.gif?frames=E1", None, 400, "frames"),
            ("GET", "/v1/anim.gif?species=1&species=2", None, 400, "species"),
            ("POST", "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,10", b"", 400, "colors"),
            ("POST", "/v1/anim.gif", b"Name=a\nName=b\n", 400, "body"),
            ("GET", "/v1/nothing.gif", None, 404, "/v1/nothing.gif"),
            ("GET", "/../etc/passwd", None, 404, "passwd"),
            ("GET", "/v1/anim.gif/", None, 404, "/v1/anim.gif/"),
            ("DELETE", "/v1/anim.gif", None, 405, "DELETE"),
            ("POST", "/healthz", b"", 405, "POST"),
            ("POST", "/v1/character.ini", b"", 405, "POST"),
            ("GET", "/v1/anim.gif?name=" + "a" * 9000, None, 414, "URL"),
            ("POST", "/v1/anim.gif", b"Colors=" + b"x" * 17000, 413, "body"),
        ]
        for method, target, body, status, words in cases:
            with self.subTest(target=target[:80], method=method):
                got, headers, text = self.server.request(method, target, body=body)
                self.assertEqual(got, status, text)
                line = text.decode("utf-8", "replace")
                self.assertIn(words, line)
                self.assertEqual(line.count("\n"), 1, line)  # one line
                if status == 405:
                    self.assertIn("allow", headers)

    def raw(self, data, read_timeout=20):
        """Sends raw bytes; returns everything the server sends until it closes."""
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=read_timeout) as s:
            s.sendall(data)
            chunks = []
            while True:
                try:
                    chunk = s.recv(65536)
                except ConnectionResetError:
                    break
                if not chunk:
                    break
                chunks.append(chunk)
            return b"".join(chunks)

    def test_bad_requests_on_the_wire(self):
        big_header = b"X-Filler: " + b"a" * 9000 + b"\r\n"
        cases = [
            (b"POST /v1/anim.gif HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", 400),
            (b"POST /v1/anim.gif HTTP/1.1\r\nHost: x\r\nContent-Length: 5x\r\n\r\nabcde", 400),
            (b"POST /v1/anim.gif HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", 413),
            (b"POST /v1/anim.gif HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n"
             b"Content-Length: 12\r\n\r\n0123456789", 400),
            (b"GET /healthz HTTP/1.1\r\nHost: x\r\n" + big_header + b"\r\n", 431),
            (b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", 414),
            (b"GET /healthz HTTP/9.9\r\n\r\n", 400),
            (b"NOT A REQUEST\r\n\r\n", 400),
            (b"GET /healthz HTTP/1.1\r\nBad Header\r\n\r\n", 400),
            # A body that says it is longer than what comes: the request
            # times out (the server runs with --timeout 3).
            (b"POST /v1/anim.gif HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nColors=", 408),
            (b"GET /healthz HTTP/1.1\r\nHost: x\r\n", 408),
        ]
        for data, status in cases:
            with self.subTest(data=data[:60]):
                reply = self.raw(data)
                self.assertTrue(reply.startswith(b"HTTP/1.1 %d " % status), reply[:200])
                self.assertIn(b"Connection: close", reply)

    def test_slow_clients_do_not_hold_the_server(self):
        # 200 connections each send half a request and wait. Others are still
        # served, and the half requests are dropped after the timeout.
        held = []
        try:
            for i in range(200):
                s = socket.create_connection(("127.0.0.1", self.server.port), timeout=30)
                s.sendall(b"GET /v1/anim.gif?colors=1,2,3 HTTP/1.1\r\nHost: x\r\nX-Slow: %d" % i)
                held.append(s)
            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                results = list(pool.map(
                    lambda i: self.server.get("/v1/anim.gif?delay=%d" % i)[0], range(40)))
            self.assertEqual(results, [200] * 40)
            # Each held connection is answered 408 and closed, well before
            # the client's own 30 s.
            for s in held:
                reply = b""
                while True:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
                self.assertTrue(reply.startswith(b"HTTP/1.1 408 "), reply[:100])
        finally:
            for s in held:
                s.close()

    def test_keep_alive_serves_many_requests_on_one_connection(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            for i in range(5):
                conn.request("GET", "/v1/anim.gif?delay=%d" % i)
                res = conn.getresponse()
                self.assertEqual(res.status, 200)
                res.read()
                self.assertNotEqual(res.getheader("Connection"), "close")
            # A 304 has no body and no length; the next answer follows it.
            conn.request("GET", "/v1/anim.gif?delay=0", headers={"If-None-Match": "*"})
            res = conn.getresponse()
            self.assertEqual((res.status, res.read()), (304, b""))
            conn.request("HEAD", "/v1/anim.gif?delay=1")
            res = conn.getresponse()
            self.assertEqual((res.status, res.read()), (200, b""))
            conn.request("GET", "/nowhere")
            res = conn.getresponse()
            res.read()
            self.assertEqual(res.status, 404)
            conn.request("GET", "/healthz")  # a 4xx for input keeps the connection
            self.assertEqual(conn.getresponse().status, 200)
        finally:
            conn.close()

    def test_concurrent_clients_get_the_serial_answers(self):
        targets = []
        for i in range(60):
            colors = ",".join(str((i * 7 + k * 3) % 40) for k in range(10))
            if i % 3 == 0:
                targets.append("/v1/face.gif?colors=%s&gender=%d&species=%d&border=%d"
                               % (colors, i % 3, i % 5, i % 40))
            else:
                targets.append("/v1/anim.gif?colors=%s&species=%d&frames=S1,E2,W3,N4&delay=%d"
                               % (colors, i % 5, i))
        serial = [self.server.get(t) for t in targets]
        self.assertTrue(all(s == 200 for s, _, _ in serial))
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            for _ in range(3):
                parallel = list(pool.map(self.server.get, targets))
                self.assertEqual([b for _, _, b in parallel], [b for _, _, b in serial])

    def test_service_routes(self):
        status, headers, body = self.server.get("/healthz")
        self.assertEqual((status, body), (200, b"ok\n"))
        status, headers, body = self.server.get("/v1/options.json")
        self.assertEqual(status, 200)
        options = json.loads(body)
        sizes = [len(s["choices"]) for s in options["sets"]]
        self.assertEqual(sizes, [15, 40, 20, 30])
        self.assertEqual([c["set"] for c in options["colors"]], [0, 0, 1, 2, 1, 3, 3, 3, 3, 3])
        self.assertEqual([g["name"] for g in options["genders"]], ["Female", "Male", "Unspecified"])
        self.assertEqual(len(options["species"]), 5)
        for s in options["sets"]:
            for c in s["choices"]:
                self.assertRegex(c["rgb"], r"^#[0-9a-f]{6}$")
        # The swatch colours are palette colours: each is in the colour
        # table of every picture.
        _, _, gif = self.server.get("/v1/face.gif")
        palette = Image.open(io.BytesIO(gif)).getpalette()
        table = {"#%02x%02x%02x" % tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)}
        for s in options["sets"]:
            for c in s["choices"]:
                self.assertTrue(set(c["shades"]) <= table, c)
        status, headers, body = self.server.get("/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("text/html"))
        self.assertIn(b"<html", body.lower())
        status, _, _ = self.server.get("/", {"If-None-Match": headers["etag"]})
        self.assertEqual(status, 304)

    def test_metrics(self):
        self.server.get("/v1/face.gif?border=2")
        self.server.get("/v1/face.gif?border=99")
        self.server.get("/elsewhere/x")
        _, headers, body = self.server.get("/metrics")
        text = body.decode()
        self.assertTrue(headers["content-type"].startswith("text/plain; version=0.0.4"))
        self.assertRegex(text, r'avserve_requests_total\{path="/v1/face.gif",status="200"\} [1-9]')
        self.assertRegex(text, r'avserve_requests_total\{path="/v1/face.gif",status="400"\} [1-9]')
        self.assertRegex(text, r'avserve_requests_total\{path="other",status="404"\} [1-9]')
        self.assertRegex(text, r'avserve_render_seconds_bucket\{le="\+Inf"\} [1-9]')
        self.assertRegex(text, r"avserve_render_seconds_count [1-9]")
        # The request asking for the metrics is itself in flight.
        self.assertRegex(text, r"avserve_requests_in_flight 1\n")
        # Buckets never decrease.
        counts = [int(v) for v in re.findall(r'avserve_render_seconds_bucket\{le="[^"]+"\} (\d+)', text)]
        self.assertEqual(counts, sorted(counts))

    def test_access_log(self):
        self.server.get("/v1/face.gif?name=%22quoted%22&border=1")
        self.assertTrue(self.server.wait_for_log(r"face\.gif\?name=%22quoted%22&border=1"))
        line = [l for l in self.server.log if "%22quoted%22" in l][-1]
        self.assertRegex(
            line, r'^127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d \+0000\] '
                  r'"GET /v1/face\.gif\?name=%22quoted%22&border=1 HTTP/1\.1" 200 \d+\n$')
        # Quotes and control bytes that reach the log are escaped.
        self.raw(b'GET /"x\x01 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
        self.assertTrue(self.server.wait_for_log(r'"GET /\\x22x\\x01 HTTP/1\.1" 40\d'))


class LifecycleTest(unittest.TestCase):
    """Each test starts its own server: these stop or reload it."""

    def test_quiet_has_no_access_log(self):
        server = Server(ARGS.art, "--quiet")
        try:
            self.assertEqual(server.get("/healthz")[0], 200)
        finally:
            self.assertEqual(server.stop(), 0)
        self.assertNotIn("GET /healthz", server.log_text())

    def test_sigterm_finishes_requests_in_flight(self):
        server = Server(ARGS.art, "--threads", "1")
        # Long animations of every pose, each with its own delay.
        poses = [d + p for d in "SEWN" for p in "01234"]
        frames = ",".join(poses * 50)
        targets = ["/v1/anim.gif?frames=%s&delay=%d" % (frames, i) for i in range(6)]
        with open(os.path.join(ARGS.art, "quendrel.ini"), "rb") as f:
            body = f.read()
        sockets = []
        try:
            idle = socket.create_connection(("127.0.0.1", server.port), timeout=30)
            # A request half received when the signal comes...
            half = socket.create_connection(("127.0.0.1", server.port), timeout=60)
            half.sendall(b"POST /v1/face.gif?border=7 HTTP/1.1\r\nHost: x\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body) + body[:10])
            # ...and whole ones, drawn one at a time by the single thread.
            for t in targets:
                s = socket.create_connection(("127.0.0.1", server.port), timeout=60)
                s.sendall(b"GET " + t.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\n")
                sockets.append(s)
            # One answer on a later connection: the ones before were accepted.
            self.assertEqual(server.get("/healthz")[0], 200)
            server.proc.send_signal(signal.SIGTERM)
            self.assertTrue(server.wait_for_log(r"stopping on SIGTERM"))
            half.sendall(body[10:])
            sockets.append(half)
            replies = []
            for s in sockets:
                data = b""
                while True:
                    chunk = s.recv(1 << 16)
                    if not chunk:
                        break
                    data += chunk
                replies.append(data)
            self.assertEqual(idle.recv(10), b"")  # the idle connection is closed
            idle.close()
            self.assertEqual(server.proc.wait(timeout=60), 0)
            expected = [run_program(ARGS.avanim, ARGS.art, "",
                                    ["-d%d" % i] + ["@" + f for f in frames.split(",")])
                        for i in range(len(targets))]
            expected.append(run_program(ARGS.avface, ARGS.art, body, ["-b7"]))
            for want, reply in zip(expected, replies):
                head, _, got = reply.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 "), head)
                self.assertEqual(got, want)
            # Answered after the signal: the connection ends with it.
            self.assertIn(b"Connection: close", replies[-1])
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", server.port), timeout=5)
        finally:
            for s in sockets:
                s.close()
            if server.proc.poll() is None:
                server.proc.kill()
            server.stop()

    def test_sigint_stops_too(self):
        server = Server(ARGS.art)
        self.assertEqual(server.get("/healthz")[0], 200)
        server.proc.send_signal(signal.SIGINT)
        self.assertEqual(server.stop(), 0)

    def test_sighup_reloads_the_art(self):
        with tempfile.TemporaryDirectory() as art:
            for f in ("player.qpk", "portrait.qpk"):
                shutil.copy(os.path.join(ARGS.art, f), art)
            server = Server(art)
            try:
                target = "/v1/anim.gif?frames=E1"
                _, first_headers, first = server.get(target)
                self.assertEqual(first, run_program(ARGS.avanim, art, "", ["@E1"]))

                # New art: every pixel of the rodent's east-standing frame in
                # another code.
                path = os.path.join(art, "player.qpk")
                with open(path, "rb") as f:
                    data = bytearray(f.read())
                total = struct.unpack_from("<h", data, 0)[0]
                sizes = struct.unpack_from("<%dh" % total, data, 2)
                frame = 1 + 4 * 1 + 2  # species 0, east, standing
                start = 2 + 2 * total + sum(sizes[:frame])
                for i in range(start + 4, start + sizes[frame]):
                    data[i] = (data[i] + 1) % 12
                with open(path + ".new", "wb") as f:
                    f.write(data)
                os.replace(path + ".new", path)
                server.proc.send_signal(signal.SIGHUP)
                self.assertTrue(server.wait_for_log(r"art reloaded"))
                _, second_headers, second = server.get(target)
                self.assertNotEqual(second, first)
                self.assertNotEqual(second_headers["etag"], first_headers["etag"])
                self.assertEqual(second, run_program(ARGS.avanim, art, "", ["@E1"]))

                # A broken file is refused and the set in use stays.
                with open(path, "wb") as f:
                    f.write(b"\x05\x00\x01")
                server.proc.send_signal(signal.SIGHUP)
                self.assertTrue(server.wait_for_log(r"keeping the art in use: .*player\.qpk"))
                _, third_headers, third = server.get(target)
                self.assertEqual(third, second)
                self.assertEqual(third_headers["etag"], second_headers["etag"])
                os.remove(path)
                server.proc.send_signal(signal.SIGHUP)
                self.assertTrue(server.wait_for_log(r"keeping the art in use: cannot read .*player\.qpk"))
                self.assertEqual(server.get(target)[2], second)
            finally:
                self.assertEqual(server.stop(), 0)

    def test_bad_command_lines_and_art(self):
        cases = [
            (["--port", "0"], 2),
            (["--art", ARGS.art], 2),
            (["--art", ARGS.art, "--port", "70000"], 2),
            (["--art", ARGS.art, "--port", "0", "--threads", "0"], 2),
            (["--art", ARGS.art, "--port", "0", "--bogus", "1"], 2),
            (["--art", ARGS.art, "--port", "0", "--listen", "not-an-address"], 2),
            (["--art", "/nonexistent", "--port", "0"], 1),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                r = subprocess.run([ARGS.avserve, *args], capture_output=True, text=True,
                                   timeout=60)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stderr.strip())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("--avserve", "--avanim", "--avface", "--art"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("avserve", "avanim", "avface", "art"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0]] + rest)
