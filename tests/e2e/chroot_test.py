#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""The example form page linked with -static-pie, served by lighttpd from
an empty chroot (server.chroot): the jail holds the web root with the
program, lighttpd's upload directory and /dev/null, nothing else (no
/lib, /usr, /etc). The same requests, GET
and POST, go to a second lighttpd, with the same layout outside a chroot,
serving the program linked to the shared library: the answers must be byte-identical but for the Date
header. The control: the shared program in the same empty jail cannot run.
Needs root (chroot(2)) and lighttpd; skipped (77) otherwise.
  chroot_test.py --source-dir SRC --static PROGRAM --shared PROGRAM"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import socket
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from servers import Server, accepts, free_port  # noqa: E402
from tally import Tally  # noqa: E402

SKIPPED = 77
TIMEOUT_SECONDS = 15

CONFIG = """\
server.bind = "127.0.0.1"
server.port = {port}
server.document-root = "{root}"
server.upload-dirs = ( "{uploads}" )
server.modules += ( "mod_cgi" )
$HTTP["url"] =~ "^/cgi-bin/" {{
  cgi.assign = ( ".cgi" => "" )
}}
{chroot}
"""

JAIL = ["dev/", "dev/null", "tmp/", "www/", "www/cgi-bin/", "www/cgi-bin/form.cgi"]

FORM = "Content-Type: application/x-www-form-urlencoded"
# name: request line, header lines, body (None: no body, no Content-Length).
REQUESTS = {
    "GET, the form page": ("GET /cgi-bin/form.cgi", [], None),
    "GET with a query": ("GET /cgi-bin/form.cgi?a=1&b=x%26y&c=%3Cb%3E&a=2", [], None),
    "POST, a form": ("POST /cgi-bin/form.cgi", [FORM],
                     b"name=Ada+L&text=%3Cp%3E+%26+co%0D%0Aline2%21"),
    "POST, an empty body": ("POST /cgi-bin/form.cgi", [FORM], b""),
    "POST, another content type": ("POST /cgi-bin/form.cgi", ["Content-Type: text/plain"],
                                   b"a=1"),
    "PUT, refused": ("PUT /cgi-bin/form.cgi", ["Content-Type: text/plain"], b"x"),
}


class Lighttpd(Server):
    def start(self, port: int, root: str, uploads: str, jail: str | None):
        config = os.path.join(self.workdir, "lighttpd.conf")
        chroot = f'server.chroot = "{jail}"' if jail else ""
        with open(config, "w") as conf:
            conf.write(CONFIG.format(port=port, root=root, uploads=uploads, chroot=chroot))
        self.spawn("lighttpd", ["lighttpd", "-D", "-f", config])
        self.wait_for(lambda: accepts(port), "lighttpd")


def exchange(port: int, request: tuple[str, list[str], bytes | None]) -> bytes:
    line, headers, body = request
    lines = [line + " HTTP/1.1", "Host: 127.0.0.1", "Connection: close", *headers]
    if body is not None:
        lines.append(f"Content-Length: {len(body)}")
    wire = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + (body or b"")
    received = bytearray()
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_SECONDS) as conn:
        conn.sendall(wire)
        while chunk := conn.recv(65536):
            received += chunk
    return bytes(received)


def without_date(answer: bytes) -> bytes:
    head, separator, body = answer.partition(b"\r\n\r\n")
    lines = [line for line in head.split(b"\r\n") if not line.lower().startswith(b"date:")]
    return b"\r\n".join(lines) + separator + body


def make_jail(path: str, program: str):
    """The web root, www/, holding cgi-bin/form.cgi, and what lighttpd
    itself needs inside the jail: the directory it keeps large request
    bodies in, tmp/ (checked at start), and dev/null, a program's
    standard input when a request has no body. Nothing else."""
    os.makedirs(os.path.join(path, "www", "cgi-bin"))
    os.makedirs(os.path.join(path, "tmp"), mode=0o1777)
    os.makedirs(os.path.join(path, "dev"))
    null = os.stat("/dev/null")
    os.mknod(os.path.join(path, "dev", "null"), 0o666 | stat.S_IFCHR, null.st_rdev)
    shutil.copy2(program, os.path.join(path, "www", "cgi-bin", "form.cgi"))


def jail_contents(path: str) -> list[str]:
    found = []
    for root, dirs, files in os.walk(path):
        found += [os.path.relpath(os.path.join(root, name), path) + "/" for name in dirs]
        found += [os.path.relpath(os.path.join(root, name), path) for name in files]
    return sorted(found)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--static", required=True, help="form.cgi linked with -static-pie")
    parser.add_argument("--shared", required=True, help="form.cgi linked to the shared library")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("chroot: skipped: chroot(2) needs root")
        return SKIPPED
    if shutil.which("lighttpd") is None:
        print("chroot: skipped: lighttpd is not installed (scripts/install-deps.sh e2e)")
        return SKIPPED

    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))
    tally = Tally()
    with tempfile.TemporaryDirectory(prefix="velquarin-chroot.") as work:
        os.chmod(work, 0o755)
        jail = os.path.join(work, "jail")
        make_jail(jail, args.static)
        # The control's jail: the same, with the shared program.
        control_jail = os.path.join(work, "control-jail")
        make_jail(control_jail, args.shared)
        plain = os.path.join(work, "plain")
        make_jail(plain, args.shared)

        servers = []
        try:
            ports = {}
            for name, top, chroot in (("jail", "", jail), ("control", "", control_jail),
                                      ("shared", plain, None)):
                scratch = os.path.join(work, "server-" + name)
                os.makedirs(scratch)
                server = Lighttpd(scratch, args.source_dir)
                servers.append(server)
                ports[name] = free_port()
                server.start(ports[name], top + "/www", top + "/tmp", chroot)

            contents = jail_contents(jail)
            tally.record(f"the jail holds only {contents}",
                         [] if contents == JAIL else
                         [f"unexpected contents: {contents}"])
            for name, request in REQUESTS.items():
                served = exchange(ports["jail"], request)
                reference = exchange(ports["shared"], request)
                problems = []
                if not reference.startswith(b"HTTP/1.1 "):
                    problems.append(f"the shared build gave no HTTP answer: {reference[:200]!r}")
                elif without_date(served) != without_date(reference):
                    problems += ["the answers differ:",
                                 f"chroot: {without_date(served)[:400]!r}",
                                 f"shared: {without_date(reference)[:400]!r}"]
                status = reference.split(b"\r\n", 1)[0].decode("latin-1")
                tally.record(f"{name}: {len(served)} bytes from the chroot, as the shared "
                             f"build's ({status})", problems)
            # Without /lib the shared program's loader is not there.
            control = exchange(ports["control"], REQUESTS["GET, the form page"])
            tally.record("the shared program cannot run in the same jail (500)",
                         [] if control.startswith(b"HTTP/1.1 500 ") else
                         [f"the control answered {control[:40]!r}, not 500"])
        except RuntimeError as error:
            tally.record("lighttpd started", [str(error)])
        finally:
            for server in servers:
                server.stop()
            if tally.failed:
                for server in servers:
                    print(server.log_text())
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
