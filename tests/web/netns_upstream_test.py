#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""nginx in front of three FastCGI responders, each on a host of the test's
own: a network namespace joined to this one by a veth pair, on a
link-local address that leaves no machine. A load of GETs must be spread
over all three; one responder is killed halfway and started again, and no
request may fail: nginx moves each one that hit the dead host to the next
(fastcgi_next_upstream). Says how many were retried. Everything it made is
removed at the end. Needs root and iproute2; skipped (77) otherwise.
  netns_upstream_test.py --program form.cgi [--requests 3000]"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIPPED = 77
HOSTS = 3
PORT = 9000


def run(*command: str):
    subprocess.run(command, check=True, capture_output=True)


def host_addresses(index: int) -> tuple[str, str]:
    """This side's and the namespace's address of host index's /30."""
    base = 4 * index
    return f"169.254.47.{base + 1}", f"169.254.47.{base + 2}"


class Hosts:
    def __init__(self, tag: str):
        self.names = [f"vqfcgi{tag}h{i}" for i in range(HOSTS)]
        self.made: list[str] = []

    def __enter__(self):
        for index, name in enumerate(self.names):
            ours, theirs = host_addresses(index)
            run("ip", "netns", "add", name)
            self.made.append(name)
            run("ip", "link", "add", f"{name}a", "type", "veth", "peer", "name", f"{name}b")
            run("ip", "link", "set", f"{name}b", "netns", name)
            run("ip", "addr", "add", f"{ours}/30", "dev", f"{name}a")
            run("ip", "link", "set", f"{name}a", "up")
            run("ip", "-n", name, "addr", "add", f"{theirs}/30", "dev", f"{name}b")
            run("ip", "-n", name, "link", "set", f"{name}b", "up")
            run("ip", "-n", name, "link", "set", "lo", "up")
        return self

    def __exit__(self, *_):
        for name in self.made:
            subprocess.run(["ip", "link", "del", f"{name}a"], capture_output=True, check=False)
            subprocess.run(["ip", "netns", "del", name], capture_output=True, check=False)


def start_responder(host: str, address: str, program: str, log) -> subprocess.Popen:
    return subprocess.Popen(["ip", "netns", "exec", host, program], stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log, start_new_session=True,
                            env=dict(os.environ, VELQUARIN_FCGI_LISTEN=f"{address}:{PORT}"))


def wait_listening(address: str, seconds: float = 10) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((address, PORT), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


NGINX_CONF = """\
daemon off;
master_process off;
pid {work}/nginx.pid;
error_log {work}/error.log warn;
events {{ worker_connections 1024; }}
http {{
  log_format upstreams "$status $upstream_addr";
  access_log {work}/access.log upstreams;
  client_body_temp_path {work}/temp;
  fastcgi_temp_path {work}/temp;
  upstream responders {{
{servers}
    keepalive 16;
  }}
  server {{
    listen 127.0.0.1:{port};
    location /cgi-bin/form.cgi {{
      include /etc/nginx/fastcgi_params;
      fastcgi_keep_conn on;
      fastcgi_pass responders;
      fastcgi_next_upstream error timeout invalid_header http_500 http_503;
      fastcgi_next_upstream_tries 3;
      fastcgi_connect_timeout 1s;
      add_header X-Upstream $upstream_addr always;
    }}
  }}
}}
"""


def stop(process: subprocess.Popen | None):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(5)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--requests", type=int, default=3000)
    args = parser.parse_args()
    if os.geteuid() != 0 or shutil.which("ip") is None or shutil.which("nginx") is None:
        print("netns: skipped: needs root, iproute2 and nginx")
        return SKIPPED
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="velquarin-netns.") as work:
        os.makedirs(os.path.join(work, "temp"))
        try:
            hosts_cm = Hosts(str(os.getpid() % 100000))
            hosts = hosts_cm.__enter__()
        except subprocess.CalledProcessError as error:
            print(f"netns: skipped: cannot make network namespaces: {error.stderr!r}")
            return SKIPPED
        responders: list[subprocess.Popen | None] = [None] * HOSTS
        nginx = None
        log = open(os.path.join(work, "responders.log"), "wb")
        try:
            addresses = [host_addresses(i)[1] for i in range(HOSTS)]
            for index in range(HOSTS):
                responders[index] = start_responder(hosts.names[index], addresses[index], program,
                                                    log)
            if not all(wait_listening(address) for address in addresses):
                print("netns: FAIL: a responder did not listen")
                return 1
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            servers = "\n".join(f"    server {a}:{PORT} max_fails=1 fail_timeout=2s;"
                                for a in addresses)
            config = os.path.join(work, "nginx.conf")
            with open(config, "w") as conf:
                conf.write(NGINX_CONF.format(work=work, port=port, servers=servers))
            nginx = subprocess.Popen(["nginx", "-p", work, "-c", config, "-e",
                                      os.path.join(work, "error.log")],
                                     stdin=subprocess.DEVNULL, start_new_session=True)
            if not wait_for_port(port):
                print("netns: FAIL: nginx did not start")
                return 1
            return load(port, args.requests, responders, hosts, addresses, program, log, work)
        finally:
            stop(nginx)
            for process in responders:
                stop(process)
            log.close()
            hosts_cm.__exit__(None, None, None)


def wait_for_port(port: int) -> bool:
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def load(port, total, responders, hosts, addresses, program, log, work) -> int:
    served = collections.Counter()
    failures = []
    done = 0
    lock = threading.Lock()
    victim = 1

    def worker(first: int):
        nonlocal done
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
        for number in range(first, total, 8):
            try:
                conn.request("GET", f"/cgi-bin/form.cgi?n={number}")
                answer = conn.getresponse()
                body = answer.read()
                upstream = answer.getheader("X-Upstream", "")
                ok = answer.status == 200 and f">{number}<" in body.decode("utf-8", "replace")
            except (OSError, http.client.HTTPException) as error:
                ok, upstream = False, repr(error)
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
            with lock:
                done += 1
                served[upstream.split(", ")[-1]] += 1
                if not ok:
                    failures.append((number, upstream))

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        futures = [pool.submit(worker, first) for first in range(8)]
        while done < total // 3:
            time.sleep(0.005)
        os.killpg(responders[victim].pid, signal.SIGKILL)
        responders[victim].wait(5)
        while done < 2 * total // 3:
            time.sleep(0.005)
        responders[victim] = start_responder(hosts.names[victim], addresses[victim], program, log)
        for future in futures:
            future.result()
    with open(os.path.join(work, "access.log")) as access:
        lines = access.read().splitlines()
    retried = sum(1 for line in lines if "," in line)
    spread = {address: served.get(f"{address}:{PORT}", 0) for address in addresses}
    print(f"netns: {total} GETs over {HOSTS} hosts: " +
          ", ".join(f"{a} {n}" for a, n in spread.items()) +
          f"; host {addresses[victim]} killed after a third and started again after two thirds;"
          f" {retried} requests retried on another host, {len(failures)} failed")
    problems = []
    if any(n == 0 for n in spread.values()):
        problems.append("a host served no request")
    if failures:
        problems.append(f"failed: {failures[:5]}")
    for problem in problems:
        print(f"netns: FAIL: {problem}")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
