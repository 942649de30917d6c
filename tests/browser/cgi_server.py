# SPDX-License-Identifier: ISC
"""Runs scripts/lighttpd-run.sh, or one of the end-to-end table's servers,
in the background for the length of a test."""

import glob
import os
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import loopback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import servers  # noqa: E402

START_TIMEOUT_S = 20
STOP_TIMEOUT_S = 10


def _answers(url):
    try:
        with urllib.request.urlopen(url, timeout=2) as answer:
            return answer.status == 200
    except (OSError, urllib.error.URLError):
        return False


class CgiServer:
    """lighttpd serving <build_dir>/examples/*.cgi on a free loopback port."""

    def __init__(self, run_script, build_dir, log_path, probe_path="/cgi-bin/form.cgi"):
        self.run_script = run_script
        self.build_dir = build_dir
        self.log_path = log_path
        self.probe_path = probe_path
        self.process = None
        self.base_url = None

    def __enter__(self):
        port = loopback.free_port()
        self.base_url = f"http://127.0.0.1:{port}"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [self.run_script, str(port), self.build_dir],
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=subprocess.STDOUT,
            )
        deadline = time.monotonic() + START_TIMEOUT_S
        while not _answers(self.base_url + self.probe_path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__(None, None, None)
                raise RuntimeError(
                    f"{self.run_script} did not serve {self.probe_path} within "
                    f"{START_TIMEOUT_S}s; see {self.log_path}"
                )
            time.sleep(0.1)
        return self.base_url

    def __exit__(self, *_):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()  # the run script stops lighttpd on TERM
            try:
                self.process.wait(timeout=STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=STOP_TIMEOUT_S)
        self.process = None


class TableServer:
    """A server of tests/e2e/servers.py (busybox httpd, say) serving
    <build_dir>/examples/*.cgi on a free loopback port."""

    def __init__(self, name, source_dir, build_dir):
        self.name = name
        self.source_dir = source_dir
        self.build_dir = build_dir
        self.scratch = None
        self.server = None

    def __enter__(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="velquarin-browser-")
        self.server = servers.SERVERS[self.name](self.scratch.name, str(self.source_dir))
        port = loopback.free_port()
        try:
            programs = sorted(glob.glob(os.path.join(str(self.build_dir), "examples", "*.cgi")))
            self.server.start(port, programs)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return f"http://127.0.0.1:{port}"

    def __exit__(self, *_):
        if self.server is not None:
            self.server.stop()
            self.server = None
        if self.scratch is not None:
            self.scratch.cleanup()
            self.scratch = None
