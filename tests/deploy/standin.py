#!/usr/bin/env python3
"""A small upstream with avserve's command line and caching headers, for the
nginx tests that need a replica to misbehave on request.

  standin.py --art DIR --port N [--listen ADDR] [--threads N] [--quiet]

GET/HEAD /healthz answers 200. GET/HEAD under /v1/ answers a body made from the
request URI and the art in use (read at start and again on SIGHUP), with a
strong ETag and the immutable Cache-Control of the real
service, and 304 to a matching If-None-Match. POST under /v1/ answers a body
made from the request body. Every answer names the serving process in
X-Served-By. GET /fault/503 makes every later /v1/ request answer 503 (as
an overloaded or draining replica would); GET /fault/none undoes it.
SIGTERM or SIGINT: stop accepting, finish the requests in flight, exit 0.
"""

import argparse
import hashlib
import http.server
import os
import signal
import sys
import threading

fault = "none"
art_dir = None
art_tag = b""


def load_art():
    global art_tag
    digest = hashlib.sha256()
    for name in ("player.qpk", "portrait.qpk"):
        with open(f"{art_dir}/{name}", "rb") as f:
            digest.update(f.read())
    art_tag = digest.hexdigest()[:16].encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    quiet = False

    def log_message(self, fmt, *args):
        if not self.quiet:
            sys.stderr.write("%s - - [%s] %s\n" % (self.client_address[0],
                                                    self.log_date_time_string(), fmt % args))

    def answer(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Served-By", str(os.getpid()))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and status != 304:
            self.wfile.write(body)

    def picture(self, body):
        global fault
        if fault == "503":
            self.answer(503, b"unavailable\n", [("Content-Type", "text/plain")])
            return
        etag = '"%s"' % hashlib.sha256(body).hexdigest()[:32]
        headers = [("Content-Type", "image/gif"), ("ETag", etag),
                   ("Cache-Control", "public, max-age=31536000, immutable")]
        if self.headers.get("If-None-Match") == etag:
            self.answer(304, b"", headers)
        else:
            self.answer(200, body, headers)

    def do_GET(self):
        global fault
        if self.path == "/healthz":
            self.answer(200, b"ok\n", [("Content-Type", "text/plain")])
        elif self.path.startswith("/fault/"):
            fault = self.path[len("/fault/"):]
            self.answer(200, b"fault " + fault.encode() + b"\n")
        elif self.path.startswith("/v1/"):
            self.picture(b"GIF89a stand-in for " + self.path.encode() + b" art " + art_tag + b"\n")
        else:
            self.answer(404, b"not found\n", [("Content-Type", "text/plain")])

    do_HEAD = do_GET

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path.startswith("/v1/"):
            self.picture(b"GIF89a stand-in for POST " + hashlib.sha256(body).hexdigest().encode())
        else:
            self.answer(404, b"not found\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--art", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--threads", type=int)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    Handler.quiet = args.quiet
    global art_dir
    art_dir = args.art
    load_art()

    server = http.server.ThreadingHTTPServer((args.listen, args.port), Handler)
    server.daemon_threads = False  # server_close() waits for requests in flight

    def stop(_signum, _frame):
        threading.Thread(target=server.shutdown).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGHUP, lambda *_: load_art())
    server.serve_forever(poll_interval=0.05)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
