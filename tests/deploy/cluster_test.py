#!/usr/bin/env python3
"""Tests of deploy/local-cluster and deploy/nginx.conf: the stack runs as real
processes (nginx and replicas on free 127.0.0.1 ports), started and stopped by
each test.

  cluster_test.py standin --launcher L --art DIR --standin EXE
      nginx behaviour that needs a replica to misbehave on request, limits,
      and the launcher's own start, stop and refusals (tests/deploy/standin.py
      as the replica)
  cluster_test.py avserve --launcher L --art DIR --avserve EXE --avanim EXE
                  --avface EXE --wrk-script FILE
      the real service behind nginx: cache, byte identity with the programs,
      failover under load

Exits 77 (skipped) with a reason when avserve was not built.
"""

import argparse
import http.client
import io
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

OPTIONS = None
STARTUP_SECONDS = 120  # sanitizer builds start slowly
STOP_SECONDS = 60


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def process_table():
    """pid -> (parent pid, state letter, command line) of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields follow the last ")".
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), fields[0], cmdline)
    return table


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def descendants(pid):
    table = process_table()
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        children = [p for p, (ppid, _, _) in table.items() if ppid == parent]
        found += children
        frontier += children
    return found


class Cluster:
    """deploy/local-cluster running in the background, with its own state
    directory and its own copy of the art directory, whose path marks every
    replica's command line (so leftovers can be found even after the
    launcher is gone)."""

    def __init__(self, upstream, replicas=2, extra=(), port=None, wait=True):
        self.root = tempfile.mkdtemp(prefix="quendrel-cluster-")
        self.art = os.path.join(self.root, "art")
        os.mkdir(self.art)
        for name in ("player.qpk", "portrait.qpk"):
            os.symlink(os.path.join(OPTIONS.art, name), os.path.join(self.art, name))
        self.state = os.path.join(self.root, "state")
        self.port = port or free_port()
        self.stderr_path = os.path.join(self.root, "launcher.err")
        command = [OPTIONS.launcher, "--art", self.art, "--replicas", str(replicas),
                   "--port", str(self.port), "--state", self.state, "--avserve", upstream,
                   *extra]
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=err)
        if wait:
            self.wait_ready()

    def wait_ready(self):
        self.ready_line = self._read_ready()
        # "127.0.0.1:PORT(pid PID)" for each replica, in order.
        self.replicas = [(int(port), int(pid)) for port, pid in
                         re.findall(r"127\.0\.0\.1:(\d+)\(pid (\d+)\)", self.ready_line)]
        self.nginx_pid = int(re.search(r"nginx pid (\d+)", self.ready_line).group(1))

    def _read_ready(self):
        selector = selectors.DefaultSelector()
        selector.register(self.proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + STARTUP_SECONDS
        line = b""
        while time.monotonic() < deadline:
            if not selector.select(timeout=0.2):
                continue
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            line += chunk
            if b"\n" in line:
                return line.split(b"\n")[0].decode()
        self.proc.kill()
        self.proc.wait()
        raise AssertionError(f"no ready line from local-cluster: {line!r}\n{self.stderr()}")

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def request(self, path, method="GET", headers=None, body=None, port=None):
        conn = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=30)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            conn.close()

    def leftovers(self):
        """Processes still running whose command line names this cluster."""
        return [(pid, cmd) for pid, (_, state, cmd) in process_table().items()
                if state != "Z" and (self.root in cmd) and pid != self.proc.pid]

    def stop(self, sig=signal.SIGTERM):
        """Signals the launcher and returns its exit status."""
        self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout=STOP_SECONDS)
        finally:
            self.proc.stdout.close()

    def cleanup(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pid, _ in self.leftovers():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.root, ignore_errors=True)


class StackTest(unittest.TestCase):
    def assert_stack_gone(self, cluster, pids, seconds=STOP_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            alive = [pid for pid in pids if running(pid)] + [p for p, _ in cluster.leftovers()]
            if not alive:
                return
            time.sleep(0.1)
        self.fail(f"still running: {alive} {cluster.leftovers()}\n{cluster.stderr()}")


class StandinTest(StackTest):
    """nginx in front of stand-in replicas."""

    @classmethod
    def setUpClass(cls):
        cls.cluster = Cluster(OPTIONS.standin)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.cluster.cleanup()

    def test_cache_miss_hit_conditional_head_post(self):
        c = self.cluster
        path = "/v1/anim.gif?colors=1,2,3,4,5,6,7,8,9,0&frames=E1,S2"
        status, first, body = c.request(path)
        self.assertEqual((status, first["X-Cache-Status"]), (200, "MISS"))
        status, second, again = c.request(path)
        self.assertEqual((status, second["X-Cache-Status"]), (200, "HIT"))
        self.assertEqual(again, body)
        self.assertEqual(second["ETag"], first["ETag"])
        self.assertEqual(second["Cache-Control"], "public, max-age=31536000, immutable")

        # A matching ETag gets 304 from the cache; another one the picture.
        status, headers, empty = c.request(path, headers={"If-None-Match": first["ETag"]})
        self.assertEqual((status, headers["X-Cache-Status"], empty), (304, "HIT", b""))
        status, _, full = c.request(path, headers={"If-None-Match": '"other"'})
        self.assertEqual((status, full), (200, body))

        # HEAD shares the GET's entry and sends no body.
        status, headers, empty = c.request(path, method="HEAD")
        self.assertEqual((status, headers["X-Cache-Status"], empty), (200, "HIT", b""))
        self.assertEqual(headers["Content-Length"], str(len(body)))

        # Query strings that differ are different pictures.
        status, headers, other = c.request(path + "&delay=5")
        self.assertEqual((status, headers["X-Cache-Status"]), (200, "MISS"))
        self.assertNotEqual(other, body)

        # POST renders the body it carries: never answered from the cache.
        for character in (b"Colors=!!!!!!!!!!\n", b"Colors=!!!!!!!!!!\n", b"Name=x\n"):
            status, headers, posted = c.request("/v1/face.gif", method="POST", body=character)
            self.assertEqual(status, 200)
            self.assertNotEqual(headers.get("X-Cache-Status"), "HIT")
            self.assertIn(b"POST", posted)

    def test_limits_at_the_edge(self):
        c = self.cluster
        cases = [
            # what, method, path, extra headers, body, expected status
            ("short body", "POST", "/v1/face.gif", {}, b"x" * 1000, 200),
            ("body at the limit", "POST", "/v1/face.gif", {}, b"x" * 16384, 200),
            ("body over the limit", "POST", "/v1/face.gif", {}, b"x" * 16385, 413),
            ("long frame list", "GET", "/v1/anim.gif?frames=" + ",".join(["E1"] * 1000), {},
             None, 200),
            ("request line over 8 KiB", "GET", "/v1/anim.gif?name=" + "a" * 8200, {}, None, 414),
            ("header over 8 KiB", "GET", "/v1/anim.gif", {"X-Filler": "a" * 8200}, None, 400),
            ("metrics are per replica", "GET", "/metrics", {}, None, 404),
            ("health through a replica", "GET", "/healthz", {}, None, 200),
        ]
        for what, method, path, headers, body, expected in cases:
            with self.subTest(what):
                status, _, _ = c.request(path, method=method, headers=headers, body=body)
                self.assertEqual(status, expected)

    def test_replica_answering_503_is_passed_over(self):
        c = self.cluster
        (bad_port, bad_pid), (_, good_pid) = c.replicas
        self.assertEqual(c.request("/fault/503", port=bad_port)[0], 200)
        try:
            self.assertEqual(c.request("/v1/anim.gif?probe", port=bad_port)[0], 503)
            # POSTs until one has met the 503 (the round robin sends one of
            # the first two there; the bad replica is then left alone for a
            # while): it must have been re-sent to the other replica.
            log = os.path.join(c.state, "replica-1.log")
            served = set()
            for i in range(10):
                status, headers, _ = c.request("/v1/face.gif", method="POST",
                                               body=f"Name={i}\n".encode())
                self.assertEqual(status, 200)
                served.add(int(headers["X-Served-By"]))
                with open(log) as f:
                    if '"POST /v1/face.gif HTTP/1.1" 503' in f.read():
                        break
            else:
                self.fail("no POST reached the replica answering 503")
            for i in range(4):
                status, headers, _ = c.request(f"/v1/anim.gif?colors={i},0,0,0,0,0,0,0,0,0")
                self.assertEqual(status, 200)
                served.add(int(headers["X-Served-By"]))
            self.assertEqual(served, {good_pid})
        finally:
            c.request("/fault/none", port=bad_port)
        self.assertNotEqual(bad_pid, good_pid)


class LauncherTest(StackTest):
    """deploy/local-cluster starting, stopping and refusing."""

    def test_stop_signals_end_the_whole_stack(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(sig).name):
                cluster = Cluster(OPTIONS.standin)
                try:
                    pids = descendants(cluster.proc.pid)
                    # nginx master, its workers and cache processes, two replicas
                    self.assertIn(cluster.nginx_pid, pids)
                    for _, pid in cluster.replicas:
                        self.assertIn(pid, pids)
                    state = cluster.state
                    for name in ("nginx.pid", "replica-1.pid", "replica-2.pid"):
                        self.assertTrue(os.path.exists(os.path.join(state, name)), name)
                    with open(os.path.join(state, "replica-2.pid")) as f:
                        self.assertEqual(int(f.read()), cluster.replicas[1][1])

                    self.assertEqual(cluster.stop(sig), 0, cluster.stderr())
                    self.assert_stack_gone(cluster, pids, seconds=5)
                    # Pid files go; logs, configuration and cache stay.
                    left = sorted(os.listdir(state))
                    self.assertFalse([n for n in left if n.endswith(".pid")], left)
                    for name in ("nginx.conf", "nginx-error.log", "replica-1.log", "cache"):
                        self.assertIn(name, left)
                finally:
                    cluster.cleanup()

    def test_killed_launcher_takes_the_stack_with_it(self):
        cluster = Cluster(OPTIONS.standin)
        try:
            pids = descendants(cluster.proc.pid)
            cluster.stop(signal.SIGKILL)
            self.assert_stack_gone(cluster, pids, seconds=10)
        finally:
            cluster.cleanup()

    def test_rate_limit_answers_429(self):
        cluster = Cluster(OPTIONS.standin, extra=["--rate", "1", "--burst", "3"])
        try:
            statuses = [cluster.request("/v1/anim.gif?n=%d" % i)[0] for i in range(12)]
            # The first requests fit the burst; the rest of a quick run does not.
            self.assertEqual(statuses[:4], [200] * 4, statuses)
            self.assertIn(429, statuses)
            self.assertEqual(set(statuses), {200, 429}, statuses)
            self.assertEqual(cluster.request("/healthz")[0], 200)  # not limited
            # Once the rate allows, the client is served again.
            time.sleep(1.5)
            status, headers, _ = cluster.request("/v1/anim.gif?n=%d" % statuses.index(429))
            self.assertEqual((status, headers["X-Cache-Status"]), (200, "MISS"))
        finally:
            cluster.stop()
            cluster.cleanup()

    def test_new_art_reaches_the_cache_by_revalidation(self):
        cluster = Cluster(OPTIONS.standin, replicas=1, extra=["--revalidate", "1"])
        try:
            path = "/v1/anim.gif?colors=3,3,3,3,3,3,3,3,3,3"
            status, headers, old = cluster.request(path)
            self.assertEqual((status, headers["X-Cache-Status"]), (200, "MISS"))
            old_etag = headers["ETag"]
            log = os.path.join(cluster.state, "replica-1.log")

            # Past its time an entry is checked by ETag: one request gets
            # the old entry at once (STALE), the replica answers nginx's
            # check with a 304 (no render), and the entry is fresh again.
            seen = self.poll(cluster, path, lambda h, body: h["X-Cache-Status"] == "STALE")
            self.assertEqual({body for _, body in seen}, {old})
            self.poll(cluster, path, lambda h, body: h["X-Cache-Status"] == "HIT")
            with open(log) as f:
                self.assertIn(f'"GET {path} HTTP/1.1" 304', f.read())

            # New art under the same file names, then SIGHUP to the launcher,
            # which passes it on to the replica: the entry is replaced.
            player = os.path.join(cluster.art, "player.qpk")
            os.unlink(player)
            with open(player, "wb") as f:
                f.write(b"other art")
            cluster.proc.send_signal(signal.SIGHUP)
            seen = self.poll(cluster, path, lambda h, body: body != old)
            headers, new = seen[-1]
            self.assertEqual({body for _, body in seen[:-1]}, {old} if seen[:-1] else set())
            self.assertNotEqual(headers["ETag"], old_etag)
            # A client's copy with the old ETag is not confirmed.
            status, _, body = cluster.request(path, headers={"If-None-Match": old_etag})
            self.assertEqual((status, body), (200, new))
        finally:
            cluster.stop()
            cluster.cleanup()

    def poll(self, cluster, path, done, seconds=10):
        """Requests path every 0.1 s until done(headers, body); every answer
        must be a 200. Returns the (headers, body) seen, the last one done."""
        seen = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            status, headers, body = cluster.request(path)
            self.assertEqual(status, 200)
            seen.append((headers, body))
            if done(headers, body):
                return seen
            time.sleep(0.1)
        self.fail(f"{path}: no change in {seconds} s: {[h['X-Cache-Status'] for h, _ in seen]}")

    def test_refusals(self):
        art = OPTIONS.art
        launcher = OPTIONS.launcher
        with tempfile.TemporaryDirectory() as tmp:
            empty = os.path.join(tmp, "empty")
            os.mkdir(empty)
            state = os.path.join(tmp, "state")
            base = ["--port", str(free_port()), "--state", state, "--avserve", OPTIONS.standin]
            cases = [
                ("no replicas", ["--art", art, "--replicas", "0", *base], "--replicas"),
                ("art without sprite files", ["--art", empty, "--replicas", "1", *base],
                 "player.qpk"),
                ("port out of range", ["--art", art, "--replicas", "1", "--port", "70000",
                                       "--state", state], "--port"),
                ("missing avserve", ["--art", art, "--replicas", "1", "--port", "1",
                                     "--state", state, "--avserve", os.path.join(tmp, "none")],
                 "avserve"),
            ]
            for what, args, message in cases:
                with self.subTest(what):
                    run = subprocess.run([launcher, *args], capture_output=True, text=True,
                                         timeout=30, stdin=subprocess.DEVNULL)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertIn(message, run.stderr)
                    self.assertEqual(run.stdout, "")

    def test_failure_while_starting_leaves_nothing_running(self):
        # The nginx port is taken once the replicas are up: they must go.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            cluster = Cluster(OPTIONS.standin, port=taken.getsockname()[1], wait=False)
            try:
                self.assertEqual(cluster.proc.wait(timeout=STARTUP_SECONDS), 1)
                self.assertIn("nginx exited", cluster.stderr())
                self.assertEqual(cluster.leftovers(), [])
                self.assertTrue(os.path.exists(os.path.join(cluster.state, "replica-2.log")))
                self.assertFalse([n for n in os.listdir(cluster.state) if n.endswith(".pid")])
            finally:
                cluster.proc.stdout.close()
                cluster.cleanup()

    def test_state_directory_in_use_is_refused(self):
        cluster = Cluster(OPTIONS.standin, replicas=1)
        try:
            run = subprocess.run(
                [OPTIONS.launcher, "--art", OPTIONS.art, "--replicas", "1", "--port",
                 str(free_port()), "--state", cluster.state, "--avserve", OPTIONS.standin],
                capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(run.returncode, 1)
            self.assertIn("in use", run.stderr)
            # The running stack is untouched.
            self.assertEqual(cluster.request("/healthz")[0], 200)
            for name in ("nginx.pid", "replica-1.pid"):
                self.assertTrue(os.path.exists(os.path.join(cluster.state, name)))
        finally:
            cluster.stop()
            cluster.cleanup()



def ini_text(values, gender, species, name):
    colors = "".join(chr(32 + v) for v in values)
    return f"Colors={colors}\nSpec={gender}{species}0\nName={name}\n"


def program_output(program, args, ini):
    """The GIF that avanim or avface writes for this character file."""
    with tempfile.TemporaryDirectory() as work:
        for name in ("player.qpk", "portrait.qpk"):
            os.symlink(os.path.join(OPTIONS.art, name), os.path.join(work, name))
        with open(os.path.join(work, "character.ini"), "w") as f:
            f.write(ini)
        options = [a for a in args if not a.startswith("@")]
        items = [a for a in args if a.startswith("@")]
        run = subprocess.run([program, *options, "out.gif", "character.ini", *items], cwd=work,
                             capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            raise AssertionError(f"{program} {args} failed: {run.stdout!r} {run.stderr!r}")
        with open(os.path.join(work, "out.gif"), "rb") as f:
            return f.read()


# What a GET or POST through nginx must equal: the programs' output for the
# same character and options.
#   what, method, path, character (colours, gender, species, name),
#   program, its options and frame items
SAMPLE = ([8, 6, 5, 3, 21, 9, 25, 15, 2, 26], 1, 3, "Rowan Emberfox")
FELINE = ([0, 1, 2, 3, 4, 5, 6, 7, 8, 9], 0, 2, "Mira")
PICTURES = [
    ("animation, defaults", "GET",
     "/v1/anim.gif?colors=8,6,5,3,21,9,25,15,2,26&gender=1&species=3&name=Rowan%20Emberfox",
     SAMPLE, "avanim", []),
    ("animation, poses, delay and shadow", "GET",
     "/v1/anim.gif?colors=0,1,2,3,4,5,6,7,8,9&gender=0&species=2&name=Mira"
     "&frames=S0,E2,E3,N4&delay=5&shadow=7",
     FELINE, "avanim", ["-s7", "-d5", "@S0", "@E2", "@E3", "@N4"]),
    ("portrait with border", "GET",
     "/v1/face.gif?colors=8,6,5,3,21,9,25,15,2,26&gender=1&species=3&name=Rowan%20Emberfox"
     "&border=12",
     SAMPLE, "avface", ["-b12"]),
    ("portrait, no border", "GET",
     "/v1/face.gif?colors=0,1,2,3,4,5,6,7,8,9&gender=0&species=2&name=Mira",
     FELINE, "avface", []),
    ("posted animation", "POST", "/v1/anim.gif?frames=W1,W2,W3", FELINE, "avanim",
     ["@W1", "@W2", "@W3"]),
    ("posted portrait", "POST", "/v1/face.gif?border=3", SAMPLE, "avface", ["-b3"]),
]


class AvserveTest(StackTest):
    """The real service, two replicas, behind nginx."""

    @classmethod
    def setUpClass(cls):
        cls.cluster = Cluster(OPTIONS.avserve)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.cluster.cleanup()

    def test_same_request_twice_is_miss_then_hit_with_the_same_bytes(self):
        c = self.cluster
        # A picture no other test asks for, so the first request is a miss.
        path = PICTURES[1][2].replace("delay=5", "delay=9")
        status, first, body = c.request(path)
        self.assertEqual((status, first["X-Cache-Status"]), (200, "MISS"))
        status, second, again = c.request(path)
        self.assertEqual((status, second["X-Cache-Status"]), (200, "HIT"))
        self.assertEqual(again, body)
        self.assertEqual(second["ETag"], first["ETag"])
        status, headers, empty = c.request(path, headers={"If-None-Match": first["ETag"]})
        self.assertEqual((status, headers["X-Cache-Status"], empty), (304, "HIT", b""))
        # An independent decoder reads it as the four poses asked for.
        from PIL import Image
        image = Image.open(io.BytesIO(body))
        self.assertEqual((image.size, image.n_frames), ((90, 110), 4))

    def test_responses_match_the_programs(self):
        c = self.cluster
        programs = {"avanim": OPTIONS.avanim, "avface": OPTIONS.avface}
        for what, method, path, character, program, args in PICTURES:
            with self.subTest(what):
                ini = ini_text(*character)
                body = ini.encode() if method == "POST" else None
                headers = {"Content-Type": "text/plain"} if body else {}
                status, _, served = c.request(path, method=method, body=body, headers=headers)
                self.assertEqual(status, 200, served[:200])
                expected = program_output(programs[program], args, ini)
                self.assertEqual(served, expected, f"{len(served)} vs {len(expected)} bytes")
                if method == "GET":  # now from the cache: the same again
                    status, headers, cached = c.request(path)
                    self.assertEqual((status, headers["X-Cache-Status"]), (200, "HIT"))
                    self.assertEqual(cached, expected)


class FailoverTest(StackTest):
    LOAD_SECONDS = 6
    KILL_AFTER = 2

    def test_killing_a_replica_under_load_fails_no_request(self):
        # No rate limit in the way of one client's load.
        cluster = Cluster(OPTIONS.avserve,
                          extra=["--rate", "1000000", "--burst", "1000000", "--quiet"])
        try:
            (dead_port, dead_pid), _ = cluster.replicas
            wrk = subprocess.Popen(
                ["wrk", "-t2", "-c16", f"-d{self.LOAD_SECONDS}s", "--timeout", "10s",
                 "-s", OPTIONS.wrk_script, f"http://127.0.0.1:{cluster.port}"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            time.sleep(self.KILL_AFTER)
            os.kill(dead_pid, signal.SIGKILL)
            output, _ = wrk.communicate(timeout=self.LOAD_SECONDS + 60)
            self.assertEqual(wrk.returncode, 0, output)

            summary = re.search(r"requests (\d+) bad (\d+) first-bad (\d+)", output)
            self.assertIsNotNone(summary, output)
            requests, bad, first_bad = map(int, summary.groups())
            self.assertGreater(requests, 0, output)
            self.assertEqual(bad, 0, f"first bad status {first_bad}\n{output}")
            self.assertNotIn("Socket errors", output)
            self.assertNotIn("Non-2xx", output)

            # The kill happened under load: some requests met the dead
            # replica and were passed to the other one.
            with open(os.path.join(cluster.state, "nginx-error.log")) as f:
                errors = f.read()
            self.assertIn(f"127.0.0.1:{dead_port}", errors)
            self.assertIn(f"replica 1 (port {dead_port}, pid {dead_pid}) exited",
                          cluster.stderr())

            pids = descendants(cluster.proc.pid)
            self.assertEqual(cluster.stop(), 0, cluster.stderr())
            self.assert_stack_gone(cluster, pids)
        finally:
            cluster.cleanup()


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=["standin", "avserve"])
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--art", required=True)
    parser.add_argument("--standin")
    parser.add_argument("--avserve", default="")
    parser.add_argument("--avanim")
    parser.add_argument("--avface")
    parser.add_argument("--wrk-script")
    OPTIONS, rest = parser.parse_known_args()
    # Each cluster links the art into a directory of its own.
    OPTIONS.art = os.path.abspath(OPTIONS.art)
    if OPTIONS.suite == "standin":
        tests = [StandinTest, LauncherTest]
    else:
        if not OPTIONS.avserve or not os.access(OPTIONS.avserve, os.X_OK):
            print("skipped: avserve is not built in this tree", flush=True)
            return 77
        tests = [AvserveTest, FailoverTest]
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(t) for t in tests)
    if rest:
        suite = unittest.TestSuite(
            t for group in suite for t in group if any(r in t.id() for r in rest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
