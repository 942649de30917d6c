#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""What nginx, Apache and lighttpd do with an upload above their own body
limit (client_max_body_size, LimitRequestBody, server.max-request-size),
and that a body under theirs but above the program's max_content_length
reaches the program, which refuses it itself. Prints what it measured;
fails when a server does otherwise than vq_multipart_parse(3) says.

  body_limits.py --source-dir SRC --build-dir BUILD
"""

from __future__ import annotations

import argparse
import os
import sys
import tempfile
import time

from cases import file_line, multipart_body, multipart_post
from client import send
from run_e2e import SKIPPED, start_server
from servers import CannotRun

MIB = 1024 * 1024
UPLOAD = "/cgi-bin/upload.cgi"
UPLOAD_LIMIT = 16 * MIB  # upload.cgi's max_content_length

# server: what it answers a body above its own limit, as the manual says.
ABOVE_OWN_LIMIT = {
    "nginx": (413, "<title>413 Request Entity Too Large</title>"),
    "apache-cgi": (413, "<title>413 Request Entity Too Large</title>"),
    "lighttpd": (413, "<title>413 Payload Too Large</title>"),
}


def upload_of(size: int) -> tuple[bytes, bytes]:
    content = bytes(i * 13 % 253 for i in range(size))
    return content, multipart_body("lImIt", [("first", "f.bin", content)])


def measure(name: str, source_dir: str, programs: list[str], limit: int, sizes: list[int]):
    """Each upload of sizes through one start of the server with limit."""
    results = []
    with tempfile.TemporaryDirectory(prefix=f"velquarin-limits-{name}.") as workdir:
        server, port = start_server(name, workdir, source_dir, programs, body_limit=limit)
        try:
            for size in sizes:
                content, body = upload_of(size)
                started = time.monotonic()
                response = send(port, multipart_post(UPLOAD, body, "lImIt"))
                results.append((content, body, response, time.monotonic() - started))
        finally:
            server.stop()
    return results


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    source_dir = os.path.abspath(args.source_dir)
    examples = os.path.join(os.path.abspath(args.build_dir), "examples")
    # lighttpd's runner wants every example in place.
    programs = [os.path.join(examples, name)
                for name in ("form.cgi", "guestbook.cgi", "note.cgi", "upload.cgi")]
    failures = 0
    ran = 0
    for name, (status, text) in ABOVE_OWN_LIMIT.items():
        try:
            rows = [
                ("below its limit of 1 MiB", MIB, MIB - 4096, 200, None),
                ("above its limit of 1 MiB", MIB, 2 * MIB, status, text),
                ("under its limit of 64 MiB, above upload.cgi's 16 MiB", 64 * MIB,
                 UPLOAD_LIMIT + MIB, 413, "The request body is too large."),
            ]
            for limit in sorted({row[1] for row in rows}):
                chosen = [row for row in rows if row[1] == limit]
                measured = measure(name, source_dir, programs, limit, [row[2] for row in chosen])
                for (title, _, _, want_status, want_text), (content, body, response, seconds) in zip(
                        chosen, measured):
                    ran += 1
                    answer = response.body.decode("utf-8", "replace")
                    if want_text is None:
                        want_text = file_line("first", "f.bin", content)
                    ok = response.status == want_status and want_text in answer
                    failures += not ok
                    print(f"{'ok  ' if ok else 'FAIL'} {name}: a {len(body)}-byte upload {title}: "
                          f"{response.status} in {seconds:.2f} s"
                          + ("" if ok else f"; want {want_status} with {want_text!r}, "
                                           f"have {answer[:300]!r}"))
        except CannotRun as reason:
            print(f"{name}: skipped: {reason}")
    if ran == 0:
        return SKIPPED
    print(f"{ran - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
