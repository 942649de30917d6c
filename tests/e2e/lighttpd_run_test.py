#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""scripts/lighttpd-run.sh, which scripts/serve.sh runs, as a user meets
it: killed with SIGKILL it leaves neither lighttpd nor its scratch
directory behind, and a taken port gets a one-line hint naming PORT=.
  lighttpd_run_test.py --source-dir SRC --build-dir BUILD"""

from __future__ import annotations

import argparse
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from servers import accepts, free_port, group_alive, stop_group  # noqa: E402
from tally import Tally  # noqa: E402

WAIT_SECONDS = 15


def start_runner(runner: str, port: int, served: str, scratch: str) -> subprocess.Popen:
    return subprocess.Popen(["bash", runner, str(port), served], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=dict(os.environ, TMPDIR=scratch), start_new_session=True)


def wait_until(condition, seconds: float) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def killed_runner_leaves_nothing(runner: str, served: str, scratch: str) -> list[str]:
    port = free_port()
    process = start_runner(runner, port, served, scratch)
    try:
        if not wait_until(lambda: accepts(port) or process.poll() is not None, WAIT_SECONDS):
            return [f"lighttpd did not listen on {port} within {WAIT_SECONDS} s"]
        if process.poll() is not None:
            return [f"the runner exited with {process.returncode}: {process.stderr.read()!r}"]
        if not glob.glob(os.path.join(scratch, "velquarin-lighttpd.*")):
            return ["no scratch directory to watch"]
        # The runner's group holds lighttpd and the runner's helpers; the
        # runner itself dies here without running any trap.
        process.kill()
        process.wait()
        found = []
        if not wait_until(lambda: not group_alive(process.pid), WAIT_SECONDS):
            found.append(f"processes of the runner's group outlived it by {WAIT_SECONDS} s")
        if accepts(port):
            found.append(f"port {port} still answers")
        if not wait_until(lambda: not glob.glob(os.path.join(scratch, "velquarin-lighttpd.*")),
                          WAIT_SECONDS):
            found.append("the scratch directory was left behind")
        return found
    finally:
        stop_group(process)


def taken_port_gets_a_hint(runner: str, served: str, scratch: str) -> list[str]:
    found = []
    # Listening, and only bound: the runner's own probe sees the first,
    # lighttpd's failing bind the second.
    for listening in (True, False):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            if listening:
                holder.listen()
            port = holder.getsockname()[1]
            process = start_runner(runner, port, served, scratch)
            try:
                _, stderr = process.communicate(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                stop_group(process)
                found.append(f"port {port} taken (listening: {listening}): the runner still runs")
                continue
        hints = [line for line in stderr.decode("utf-8", "replace").splitlines()
                 if "PORT=" in line]
        if process.returncode == 0 or len(hints) != 1 or str(port) not in hints[0]:
            found.append(f"port {port} taken (listening: {listening}): exit {process.returncode},"
                         f" stderr {stderr!r}; want a failure and one line naming the port and"
                         f" PORT=")
    return found


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    runner = os.path.join(os.path.abspath(args.source_dir), "scripts", "lighttpd-run.sh")
    if shutil.which("lighttpd") is None:
        print("lighttpd is not installed (scripts/install-deps.sh e2e)")
        return 1

    tally = Tally()
    with tempfile.TemporaryDirectory(prefix="velquarin-runner-test.") as scratch:
        served = os.path.join(scratch, "served")
        os.makedirs(os.path.join(served, "examples"))
        # The runner wants every example program it links to.
        for program in glob.glob(os.path.join(args.build_dir, "examples", "*.cgi")):
            shutil.copy2(program, os.path.join(served, "examples"))
        tally.record("killed with SIGKILL, it leaves no process and no directory behind",
                     killed_runner_leaves_nothing(runner, served, scratch))
        tally.record("a taken port gets a one-line PORT= hint",
                     taken_port_gets_a_hint(runner, served, scratch))
    return tally.close()

if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))
    sys.exit(main())
