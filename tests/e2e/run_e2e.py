#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Runs the end-to-end table against one web server serving the example
programs, checks where a program's standard error lands, and stops the
server by its process groups whatever happens. A server deployed on
Debian's own configuration (a name ending in -debian, stock_servers.py)
runs the deployment's table and must have logged no warning at start.
  run_e2e.py --server lighttpd --source-dir SRC --build-dir BUILD \
             --undrained undrained.cgi --stderr-note stderr_note.cgi"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import secrets
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cases import (CASES, CGI_GATEWAY_ONLY, STOCK_CASES, Case, Expect,  # noqa: E402
                   fastcgi_expectation)
from client import Request, Response, send  # noqa: E402
from login_flow import login_problems  # noqa: E402
from servers import SERVERS, CannotRun, free_port  # noqa: E402
from stock_servers import STOCK_SERVERS  # noqa: E402
from tally import Tally  # noqa: E402

START_ATTEMPTS = 3
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests
LOG_WAIT_SECONDS = 5


def problems(expect: Expect, response: Response) -> list[str]:
    found = answer_problems(expect, response)
    if found and expect.or_else is not None:
        other = answer_problems(expect.or_else, response)
        if not other:
            return []
        found += ["nor the answer it may give instead:"] + other
    if found:
        body = response.body.decode("utf-8", "replace")
        found.append(f"have headers {list(response.headers)}, body {body[:300]!r}")
    return found


def answer_problems(expect: Expect, response: Response) -> list[str]:
    found = []
    if response.status != expect.status:
        found.append(f"status: have {response.status}, want {expect.status}")
    body = response.body.decode("utf-8", "replace")
    position = 0
    for text in expect.contains:
        at = body.find(text, position)
        if at < 0:
            found.append(f"body lacks (in order) {text!r}")
        else:
            position = at + len(text)
    found += [f"body holds {text!r}" for text in expect.absent if text in body]
    found += [f"header {header!r} missing" for header in expect.headers
              if header not in response.headers]
    if expect.empty_body and response.body:
        found.append(f"body of {len(response.body)} bytes, want none")
    return found


# Headers that differ between any two runs, or only in how the server
# frames the same body to the client: Apache sends a CGI program's answer
# chunked and a FastCGI one with a Content-Length, or the other way round.
# The bodies are compared byte for byte, so their lengths are too.
VOLATILE_HEADERS = ("date:", "server:", "connection:", "keep-alive:", "transfer-encoding:",
                    "content-length:")


def same_answer(cgi: Response, fastcgi: Response) -> list[str]:
    """The answers must be byte-identical but for the volatile headers."""
    def kept(response: Response):
        return tuple(h for h in response.headers if not h.startswith(VOLATILE_HEADERS))
    found = []
    if cgi.status != fastcgi.status:
        found.append(f"status: CGI {cgi.status}, FastCGI {fastcgi.status}")
    if kept(cgi) != kept(fastcgi):
        found.append(f"headers: CGI {kept(cgi)}, FastCGI {kept(fastcgi)}")
    if cgi.body != fastcgi.body:
        found.append(f"bodies differ: CGI {cgi.body[:200]!r}, FastCGI {fastcgi.body[:200]!r}")
    return found


def run_twin_case(port: int, twin_port: int, twin: str, case: Case) -> list[str]:
    """A row through the FastCGI server and its CGI twin: the row's
    expectation, and the same answer from both."""
    if case.copies != 1:
        return run_case(port, twin, case, fastcgi_expectation(case, twin))
    answer = send(port, case.request)
    found = problems(fastcgi_expectation(case, twin), answer)
    if (case.name, twin) not in CGI_GATEWAY_ONLY:
        found += same_answer(send(twin_port, case.request), answer)
    return found


def run_case(port: int, server: str, case: Case, expect: Expect | None = None) -> list[str]:
    expect = expect or case.expectation(server)
    if case.copies == 1:
        return problems(expect, send(port, case.request))
    with concurrent.futures.ThreadPoolExecutor(case.copies) as pool:
        responses = list(pool.map(lambda _: send(port, case.request), range(case.copies)))
    found = []
    for index, response in enumerate(responses):
        found += [f"copy {index}: {problem}" for problem in problems(expect, response)]
    return found


def stderr_problems(port: int, server) -> list[str]:
    """Runs stderr_note.cgi with a fresh token and looks for its note in
    the files the server is said to put a program's standard error in."""
    token = secrets.token_hex(8)
    response = send(port, Request("GET", f"/cgi-bin/stderr_note.cgi?{token}", raw=True))
    if response.status != 200:
        return [f"stderr_note.cgi answered {response.status}, want 200"]
    note = f"stderr note {token}".encode()
    answer = "\n".join(response.headers).encode() + b"\n" + response.body
    if server.stderr_in_response:
        return [] if note in answer else [f"the note {note!r} is not in the answer"]
    if note in answer:
        return [f"the note {note!r} came back in the answer"]
    deadline = time.monotonic() + LOG_WAIT_SECONDS
    while time.monotonic() < deadline:
        for path in server.stderr_logs():
            if os.path.exists(path):
                with open(path, "rb") as log:
                    if note in log.read():
                        return []
        time.sleep(0.1)
    return [f"the note {note!r} is in none of {server.stderr_logs()}"]


ALL_SERVERS = {**SERVERS, **STOCK_SERVERS}


def start_server(name: str, workdir: str, source_dir: str, programs: list[str],
                 body_limit: int | None = None):
    # The free port may be taken between the probe and the bind: try again.
    for attempt in range(1, START_ATTEMPTS + 1):
        # Only the table's own servers take a body limit (body_limits.py).
        limit = {} if body_limit is None else {"body_limit": body_limit}
        server = ALL_SERVERS[name](tempfile.mkdtemp(prefix=f"try{attempt}.", dir=workdir),
                                   source_dir, **limit)
        port = free_port()
        try:
            server.start(port, programs)
            return server, port
        except RuntimeError as error:
            server.stop()
            print(f"{name}: start {attempt} on port {port} failed: {error}\n"
                  f"{server.log_text()}", file=sys.stderr)
    raise SystemExit(f"{name}: could not start")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True, choices=sorted(ALL_SERVERS))
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--undrained", required=True,
                        help="undrained.cgi, a control that leaves its body unread")
    parser.add_argument("--stderr-note", required=True,
                        help="stderr_note.cgi, which writes its query to standard error")
    args = parser.parse_args()
    source_dir = os.path.abspath(args.source_dir)
    examples = os.path.join(os.path.abspath(args.build_dir), "examples")
    programs = [os.path.join(examples, "form.cgi"), os.path.join(examples, "guestbook.cgi"),
                os.path.join(examples, "note.cgi"), os.path.join(examples, "upload.cgi"),
                os.path.abspath(args.undrained),
                os.path.abspath(args.stderr_note)]
    # Built only where the C library has crypt_r (not Debian's musl).
    login = os.path.join(examples, "login.cgi")
    with_login = os.path.exists(login)
    if with_login:
        programs.append(login)

    # A TERM (a test runner giving up) still stops the server below.
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))
    tally = Tally()
    with tempfile.TemporaryDirectory(prefix=f"velquarin-e2e-{args.server}.") as workdir:
        try:
            server, port = start_server(args.server, workdir, source_dir, programs)
        except CannotRun as reason:
            print(f"{args.server}: skipped: {reason}")
            return SKIPPED
        stock = args.server in STOCK_SERVERS
        twin = getattr(server, "cgi_twin", "")
        twin_server = None
        try:
            if stock:
                tally.record(f"{args.server}: no warning from its check or in its logs at start",
                             [f"at start: {line}" for line in server.start_warnings()])
            if twin:
                twin_server, twin_port = start_server(twin, workdir, source_dir, programs)
            for case in STOCK_CASES if stock else CASES:
                if twin:
                    why = fastcgi_expectation(case, twin).why
                    tally.record(f"{args.server}: {case.name}, as under CGI ({twin})" +
                                 (f" [{why}]" if why else ""),
                                 run_twin_case(port, twin_port, twin, case))
                    continue
                why = case.expectation(args.server).why
                tally.record(f"{args.server}: {case.name}" + (f" [{why}]" if why else ""),
                             run_case(port, args.server, case))
            tally.record(f"{args.server}: a program's standard error goes to "
                         f"{server.stderr_goes}", stderr_problems(port, server))
            if with_login:
                tally.record(f"{args.server}: the login signs in and out with a __Host- cookie"
                             + ("" if server.passes_environment else
                                " [it passes no environment: the login answers 500]"),
                             login_problems(port, server.passes_environment))
            else:
                print(f"{args.server}: the login's flow is not run (no login.cgi in this "
                      "build)")
        finally:
            server.stop()
            if twin_server is not None:
                twin_server.stop()
            if tally.failed:
                print(server.log_text())
    return tally.close()

if __name__ == "__main__":
    sys.exit(main())
