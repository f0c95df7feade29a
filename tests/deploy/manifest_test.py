#!/usr/bin/env python3
"""deploy/check-manifests passes the project's Kubernetes manifests and
Dockerfile, and finds each kind of mistake in a copy with that one mistake.
The Dockerfile's health check command runs here against a live server.

  manifest_test.py DEPLOY_DIR STANDIN
"""

import json
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

DEPLOY = None
STANDIN = None

# file, text to replace, replacement, words the report must contain
MISTAKES = [
    ("k8s/deployment.yaml", "path: /healthz", "path: /health", "readinessProbe asks '/health'"),
    ("k8s/deployment.yaml", '"--port", "8080"', '"--port", "9000"',
     "--port 9000 is not a containerPort"),
    ("k8s/deployment.yaml", '"--listen", "0.0.0.0"', '"--listen", "127.0.0.1"', "--listen"),
    ("k8s/deployment.yaml", "terminationGracePeriodSeconds: 30",
     "terminationGracePeriodSeconds: 8", "terminationGracePeriodSeconds 8"),
    ("k8s/deployment.yaml", "memory: 256Mi", "memory: 32Mi", "memory request 64Mi exceeds"),
    ("k8s/deployment.yaml", "      labels:\n        app.kubernetes.io/name: avserve\n",
     "      labels:\n        app.kubernetes.io/name: other\n", "matchLabels does not match"),
    ("k8s/service.yaml", "targetPort: http", "targetPort: 9090", "targetPort 9090"),
    ("k8s/service.yaml", "  selector:\n    app.kubernetes.io/name: avserve",
     "  selector:\n    app.kubernetes.io/name: avserv", "does not select"),
    ("k8s/hpa.yaml", "autoscaling/v2\nkind", "autoscaling/v2beta2\nkind",
     "needs apiVersion autoscaling/v2"),
    ("k8s/hpa.yaml", "name: cpu", "name: memory", "no CPU utilisation metric"),
    ("k8s/pdb.yaml", "minAvailable: 1", "minAvailable: 2", "blocks every drain"),
    ("k8s/pdb.yaml", "spec:\n", "spec:\n  selector: [\n", "not YAML"),
    ("k8s/kustomization.yaml", "  - pdb.yaml\n", "", "does not list pdb.yaml"),
    ("Dockerfile", "USER 10001:10001\n", "", "non-root user"),
    ("Dockerfile", "FROM debian:bookworm-slim", "FROM ubuntu:22.04", "'ubuntu:22.04'"),
    ("Dockerfile", "EXPOSE 8080", "EXPOSE 9000", "does not EXPOSE 8080"),
    ("Dockerfile", "/dev/tcp/127.0.0.1/8080", "/dev/tcp/127.0.0.1/9000",
     "HEALTHCHECK does not ask port 8080"),
    ("Dockerfile", '"--listen", "0.0.0.0"', '"--listen", "127.0.0.1"', "CMD must --listen"),
    # The build stage against the CMake files of this tree.
    ("Dockerfile", " libspng-dev", "", "does not install libspng-dev, which pkg_check_modules(spng)"),
    ("Dockerfile", "make pkg-config", "make", "does not install pkg-config"),
    ("Dockerfile", "-DQUENDREL_TESTS=OFF ", "", "does not install libgtest-dev"),
    ("Dockerfile", "-DQUENDREL_BENCH=OFF ", "", "does not install libbenchmark-dev"),
    ("Dockerfile", "cmake g++", "cmake clang", "does not install g++"),
]

# A source tree's CMake files (path -> text) and what the check of the
# project's Dockerfile against them reports; None: nothing.
SOURCE_TREES = [
    ("what the image installs",
     {"CMakeLists.txt": "add_subdirectory(lib)\nadd_subdirectory(avserve)\n",
      "avserve/CMakeLists.txt": "find_package(Boost 1.74 REQUIRED)\n"
                                "find_package(Threads REQUIRED)\n"},
     None),
    ("optional packages and commented lines ask for nothing",
     {"CMakeLists.txt": "add_subdirectory(tools)\n",
      "tools/CMakeLists.txt": "find_package(Frob)\n# find_package(Frob REQUIRED)\n"},
     None),
    ("a new library",
     {"CMakeLists.txt": "add_subdirectory(tools)\n",
      "tools/sub/CMakeLists.txt": "find_package(Frob 2 REQUIRED)\n"},
     "no Debian package known for find_package(Frob)"),
    ("a new pkg-config module",
     {"CMakeLists.txt": "add_subdirectory(avserve)\n",
      "avserve/CMakeLists.txt":
          "pkg_check_modules(Z REQUIRED IMPORTED_TARGET zlib>=1.2)\n"},
     "no Debian package known for pkg_check_modules(zlib)"),
    ("a known library the image lacks",
     {"CMakeLists.txt": "add_subdirectory(lib)\n",
      "lib/CMakeLists.txt": "find_package(GIF REQUIRED)\n"},
     "does not install libgif-dev"),
    ("tests are not configured in the image",
     {"CMakeLists.txt": "add_subdirectory(tests)\n",
      "tests/CMakeLists.txt": "find_package(Frob REQUIRED)\n"},
     None),
    ("a new directory",
     {"CMakeLists.txt": "add_subdirectory(plugins)\n"},
     "takes in plugins/"),
]


def check(directory, source=None):
    return subprocess.run([sys.executable, str(DEPLOY / "check-manifests"), str(directory),
                           *([str(source)] if source else [])],
                          capture_output=True, text=True, timeout=60)


class ManifestTest(unittest.TestCase):
    def test_project_manifests_pass(self):
        run = check(DEPLOY)
        self.assertEqual((run.returncode, run.stdout), (0, "ok\n"), run.stderr)

    def test_each_mistake_is_found(self):
        for name, old, new, report in MISTAKES:
            with self.subTest(f"{name}: {old.strip()[:30]} -> {new.strip()[:30]}"), \
                    tempfile.TemporaryDirectory() as tmp:
                copy = Path(tmp) / "deploy"
                shutil.copytree(DEPLOY, copy, ignore=shutil.ignore_patterns("local-cluster"))
                path = copy / name
                text = path.read_text()
                self.assertIn(old, text, "the mistake no longer applies to the file")
                path.write_text(text.replace(old, new, 1))
                run = check(copy)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(report, run.stdout)

    def test_build_stage_against_source_trees(self):
        for what, files, report in SOURCE_TREES:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                for name, text in files.items():
                    path = Path(tmp, name)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                run = check(DEPLOY, tmp)
                if report is None:
                    self.assertEqual((run.returncode, run.stdout), (0, "ok\n"), run.stderr)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertIn(report, run.stdout)

    def test_health_check_command(self):
        text = re.sub(r"\\\n", " ", (DEPLOY / "Dockerfile").read_text())
        command = json.loads(re.search(r"^HEALTHCHECK .*? CMD (\[.*\])$", text, re.M).group(1))
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        command = [word.replace("/8080", f"/{port}") for word in command]
        self.assertNotEqual(subprocess.run(command, timeout=30).returncode, 0,
                            "healthy with nothing listening")
        art = tempfile.TemporaryDirectory()
        for name in ("player.qpk", "portrait.qpk"):
            Path(art.name, name).write_bytes(b"")
        server = subprocess.Popen([sys.executable, STANDIN, "--art", art.name, "--port", str(port),
                                   "--quiet"])
        try:
            for _ in range(100):
                if subprocess.run(command, timeout=30).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                self.fail("the health check never passed against a serving server")
        finally:
            server.terminate()
            server.wait(timeout=30)
            art.cleanup()


if __name__ == "__main__":
    DEPLOY = Path(sys.argv.pop(1)).resolve()
    STANDIN = sys.argv.pop(1)
    unittest.main(verbosity=2)
