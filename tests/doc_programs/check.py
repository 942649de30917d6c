#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Builds the programs the documentation shows against the built libraries
and runs them as a server would: the README's C program and its C++ twin
must give the same bytes for every request, as must the example of
velquarin.hpp(3); the README's companion program gives the same bytes but
for text beyond ASCII, which it reads as UTF-8 where the core refuses it.

    check.py --source-dir DIR --library LIBVELQUARIN_SO --web-library LIBVELQUARIN_WEB_SO
             --cc CC --cxx CXX
"""
from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile

STATUS_200 = b"Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
REFUSED = b"Status: 400 Bad Request\r\nContent-Type: text/plain\r\n\r\nbad request\n"
# (name, environment, the page's body after the header for a 200, and
# where the companion's program differs, its own)
REQUESTS = (
    ("a name to escape", {"REQUEST_METHOD": "GET", "QUERY_STRING": "name=%3Cb%3EAda+%26+co"},
     b"<p>Hello, &lt;b&gt;Ada &amp; co</p>\n", None),
    ("no name", {"REQUEST_METHOD": "GET", "QUERY_STRING": "other=1"},
     b"<p>Hello, stranger</p>\n", None),
    ("a name beyond ASCII", {"REQUEST_METHOD": "GET", "QUERY_STRING": "name=Ren%C3%A9e"},
     b"<p>Hello, stranger</p>\n", "<p>Hello, Ren\u00e9e</p>\n".encode()),
    ("a name that is not UTF-8", {"REQUEST_METHOD": "GET", "QUERY_STRING": "name=Ren%E9e"},
     b"<p>Hello, stranger</p>\n", None),
    ("a POST", {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "8", "body": "name=Bo'"},
     b"<p>Hello, Bo&#x27;</p>\n", None),
    ("a refused method", {"REQUEST_METHOD": "HEAD"}, None, None),
)


def fenced_blocks(markdown: str) -> list[tuple[str, str]]:
    """(language, code) of every fenced block, list indentation removed."""
    blocks = []
    lines = markdown.splitlines()
    at = 0
    while at < len(lines):
        opening = re.fullmatch(r"( *)```(\w*)", lines[at])
        at += 1
        if not opening:
            continue
        indent, language, code = len(opening.group(1)), opening.group(2), []
        while at < len(lines) and lines[at].strip() != "```":
            code.append(lines[at][indent:])
            at += 1
        at += 1
        blocks.append((language, "\n".join(code) + "\n"))
    return blocks


def literal_display(text: str) -> str:
    """The first literal display of a piece of a page, unescaped."""
    code = text.split(".Bd -literal -offset indent\n", 1)[1].split("\n.Ed", 1)[0]
    return code.replace("\\e", "\\").replace("\\&", "") + "\n"


def man_example(page: str) -> str:
    """The literal display of the page's EXAMPLES section."""
    text = open(page, encoding="utf-8").read()
    return literal_display(text.split("\n.Sh EXAMPLES\n", 1)[1].split("\n.Sh ", 1)[0])


class Builder:
    def __init__(self, args, work: str):
        self.work = work
        self.library_dir = os.path.dirname(os.path.abspath(args.library))
        web_library_dir = os.path.dirname(os.path.abspath(args.web_library))
        glib = subprocess.run(["pkg-config", "--cflags", "--libs", "glib-2.0"], check=True,
                              capture_output=True, text=True).stdout.split()
        self.common = ["-I", os.path.join(args.source_dir, "include"), *glib]
        # The C++ interface's header() prints through the companion library.
        self.link = [f"-L{web_library_dir}", "-lvelquarin-web", f"-Wl,-rpath,{web_library_dir}",
                     f"-L{self.library_dir}", "-lvelquarin", f"-Wl,-rpath,{self.library_dir}"]
        self.cc, self.cxx = args.cc, args.cxx

    def build(self, name: str, code: str, cxx: bool, link: bool = True) -> str | None:
        source = os.path.join(self.work, name + (".cpp" if cxx else ".c"))
        with open(source, "w", encoding="utf-8") as f:
            f.write(code)
        output = os.path.join(self.work, name)
        flags = (["-std=c++17", "-Wconversion", "-Wshadow"] if cxx else ["-std=c99"])
        command = [self.cxx if cxx else self.cc, *flags, "-Wall", "-Wextra", "-Wpedantic",
                   "-Werror", source, *self.common]
        command += ["-o", output, *self.link] if link else ["-c", "-o", output + ".o"]
        built = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if built.returncode != 0:
            print(f"doc_programs: {name} does not build:\n{built.stderr}", file=sys.stderr)
            return None
        return output


def run(program: str, environment: dict[str, str]) -> bytes:
    environment = dict(environment)
    body = environment.pop("body", "").encode()
    return subprocess.run([program], input=body, env=environment, capture_output=True,
                          timeout=10, check=False).stdout


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--web-library", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--cxx", required=True)
    args = parser.parse_args()
    readme = open(os.path.join(args.source_dir, "README.md"), encoding="utf-8").read()
    programs = [(language, code) for language, code in fenced_blocks(readme)
                if language in ("c", "cpp") and "int main" in code]
    companion = [code for language, code in programs
                 if language == "c" and "<velquarin-web.h>" in code]
    core = {language: code for language, code in programs if code not in companion}
    problems = []
    if len(core) != 2 or len(companion) != 1 or len(programs) != 3:
        problems.append("README.md: want a C program, its C++ twin and a C program of the "
                        f"companion, found {[language for language, _ in programs]}")

    with tempfile.TemporaryDirectory(prefix="velquarin-doc-programs.") as work:
        builder = Builder(args, work)
        built = {
            "README's C program": builder.build("readme_c", core.get("c", ""), cxx=False),
            "README's C++ program": builder.build("readme_cxx", core.get("cpp", ""), cxx=True),
            "README's companion program": builder.build("readme_web", "".join(companion[:1]),
                                                        cxx=False),
            "velquarin.hpp(3) example": builder.build(
                "man_cxx", man_example(os.path.join(args.source_dir, "man/man3/velquarin.hpp.3")),
                cxx=True),
        }
        for label, program in built.items():
            if program is None:
                problems.append(f"{label} does not build")
                continue
            for name, environment, page, companion_page in REQUESTS:
                if companion_page is not None and label == "README's companion program":
                    page = companion_page
                extra = b"Cache-Control: no-store\r\n" if label.startswith("velquarin") else b""
                want = STATUS_200 + extra + b"\r\n" + page if page is not None else REFUSED
                have = run(program, environment)
                if have != want:
                    problems.append(f"{label}, {name}: have {have!r}, want {want!r}")

    for problem in problems:
        print(f"doc_programs: {problem}", file=sys.stderr)
    if not problems:
        print("doc_programs: the README's programs and the C++ page's example build and "
              "answer as their text says")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
