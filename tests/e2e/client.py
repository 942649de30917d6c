# SPDX-License-Identifier: ISC
"""HTTP clients for the end-to-end tests: curl for what it can express, a
raw socket for what it cannot (a body cut short, a request without a
Content-Length)."""

from __future__ import annotations

import dataclasses
import os
import socket
import subprocess
import tempfile

TIMEOUT_SECONDS = 15


@dataclasses.dataclass(frozen=True)
class Request:
    method: str
    target: str  # path and query, e.g. "/cgi-bin/form.cgi?a=1"
    body: bytes | None = None
    headers: tuple[str, ...] = ()
    chunked: bool = False
    # Raw requests only: send this many body bytes whatever the body says,
    # then close the sending side of the connection. Otherwise it stays
    # open: nginx takes a half-closed connection for a client gone away.
    send_only: int | None = None
    raw: bool = False


@dataclasses.dataclass(frozen=True)
class Response:
    """status is None when the connection ended without an HTTP answer."""

    status: int | None
    headers: tuple[str, ...]  # "name: value", names in lower case
    body: bytes


def send(port: int, request: Request) -> Response:
    return _send_raw(port, request) if request.raw else _send_curl(port, request)


def _send_curl(port: int, request: Request) -> Response:
    with tempfile.TemporaryDirectory(prefix="velquarin-e2e-curl.") as scratch:
        header_file = os.path.join(scratch, "headers")
        body_file = os.path.join(scratch, "body")
        command = ["curl", "--silent", "--show-error", "--max-time", str(TIMEOUT_SECONDS),
                   "--dump-header", header_file, "--output", body_file,
                   "--write-out", "%{http_code}"]
        if request.method == "HEAD":
            command.append("--head")
        else:
            command += ["--request", request.method]
        for header in request.headers:
            command += ["--header", header]
        if request.chunked:
            command += ["--header", "Transfer-Encoding: chunked"]
        if request.body is not None:
            data_file = os.path.join(scratch, "data")
            with open(data_file, "wb") as data:
                data.write(request.body)
            command += ["--data-binary", "@" + data_file]
        command.append(f"http://127.0.0.1:{port}{request.target}")

        done = subprocess.run(command, capture_output=True, text=True,
                              timeout=TIMEOUT_SECONDS + 5, check=False)
        code = done.stdout.strip()
        status = int(code) if code.isdigit() and code != "000" else None
        headers = _read_headers(header_file)
        body = b""
        if os.path.exists(body_file):
            with open(body_file, "rb") as received:
                body = received.read()
        return Response(status, headers, body)


def _read_headers(path: str) -> tuple[str, ...]:
    if not os.path.exists(path):
        return ()
    with open(path, "rb") as received:
        text = received.read().decode("latin-1")
    # An interim "100 Continue" block may come first: keep the last one.
    blocks = [block for block in text.split("\r\n\r\n") if block.strip()]
    return _header_lines(blocks[-1].split("\r\n")[1:]) if blocks else ()


def _header_lines(lines: list[str]) -> tuple[str, ...]:
    result = []
    for line in lines:
        name, _, value = line.partition(":")
        if name:
            result.append(f"{name.strip().lower()}: {value.strip()}")
    return tuple(result)


def _send_raw(port: int, request: Request) -> Response:
    body = request.body or b""
    lines = [f"{request.method} {request.target} HTTP/1.1", f"Host: 127.0.0.1:{port}",
             "Connection: close", *request.headers]
    wire = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
    wire += body if request.send_only is None else body[:request.send_only]

    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_SECONDS) as conn:
        conn.sendall(wire)
        if request.send_only is not None:
            conn.shutdown(socket.SHUT_WR)
        received = bytearray()
        try:
            while len(received) < 16 * 1024 * 1024:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                received += chunk
        except (ConnectionResetError, socket.timeout):
            pass
    return parse_response(bytes(received))


def parse_response(data: bytes) -> Response:
    """Splits a raw HTTP/1.x answer, skipping interim 1xx answers and
    undoing a chunked transfer coding."""
    while True:
        head, separator, rest = data.partition(b"\r\n\r\n")
        if not separator or not head.startswith(b"HTTP/"):
            return Response(None, (), data)
        status_line, *header_lines = head.decode("latin-1").split("\r\n")
        status = int(status_line.split()[1])
        if 100 <= status < 200:
            data = rest
            continue
        headers = _header_lines(header_lines)
        if "transfer-encoding: chunked" in headers:
            rest = _dechunk(rest)
        return Response(status, headers, rest)


def _dechunk(data: bytes) -> bytes:
    body = bytearray()
    while data:
        size_line, _, data = data.partition(b"\r\n")
        size = int(size_line.split(b";")[0] or b"0", 16)
        if size == 0:
            break
        body += data[:size]
        data = data[size + 2:]
    return bytes(body)
