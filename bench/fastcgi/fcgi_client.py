#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Sends COUNT small GETs, with the params nginx sends, over one kept
FastCGI connection to a Unix socket, and checks each answer; for the
instruction count under callgrind.
  fcgi_client.py SOCKET COUNT"""

import socket
import struct
import sys


def record(kind, request_id, content=b""):
    return struct.pack(">BBHHBB", 1, kind, request_id, len(content), 0, 0) + content


def pair(name, value):
    def length(text):
        return bytes([len(text)]) if len(text) < 128 else struct.pack(">I", len(text) | 1 << 31)
    return length(name) + length(value) + name + value


def request(number):
    params = {
        "QUERY_STRING": f"name=visitor{number}", "REQUEST_METHOD": "GET", "CONTENT_TYPE": "",
        "CONTENT_LENGTH": "", "SCRIPT_NAME": "/fcgi/hello.cgi",
        "REQUEST_URI": f"/fcgi/hello.cgi?name=visitor{number}",
        "DOCUMENT_URI": "/fcgi/hello.cgi", "DOCUMENT_ROOT": "/usr/share/nginx/html",
        "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_SCHEME": "http", "GATEWAY_INTERFACE": "CGI/1.1",
        "SERVER_SOFTWARE": "nginx/1.22.1", "REMOTE_ADDR": "127.0.0.1", "REMOTE_PORT": "51234",
        "SERVER_ADDR": "127.0.0.1", "SERVER_PORT": "8080", "SERVER_NAME": "localhost",
        "HTTP_HOST": "127.0.0.1:8080", "HTTP_USER_AGENT": "wrk", "HTTP_ACCEPT": "*/*",
    }
    body = b"".join(pair(k.encode(), v.encode()) for k, v in params.items())
    return (record(1, 1, struct.pack(">HB5x", 1, 1)) + record(4, 1, body) + record(4, 1) +
            record(5, 1))


def answer(conn):
    data = b""
    while True:
        while len(data) < 8:
            data += conn.recv(65536)
        _, kind, _, length, padding, _ = struct.unpack(">BBHHBB", data[:8])
        while len(data) < 8 + length + padding:
            data += conn.recv(65536)
        content, data = data[8:8 + length], data[8 + length + padding:]
        if kind == 3:
            return
        if kind == 6 and content and b"Hello" not in content:
            raise SystemExit(f"unexpected answer {content[:80]!r}")


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    with socket.socket(socket.AF_UNIX) as conn:
        conn.connect(path)
        for number in range(count):
            conn.sendall(request(number))
            answer(conn)


if __name__ == "__main__":
    main()
