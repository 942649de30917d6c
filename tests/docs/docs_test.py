#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""What the documentation states that the tree can check, each fact read
from its one source: every number in the documentation is one the tree
produces (numbers.txt names the source of each), and no count of tests
stands in prose; every task the text or a script names is one that
`scripts/install-deps.sh --list` prints; every deployment snippet is
deployed by a guide (velquarin(7), or velquarin-fastcgi(7) for FastCGI),
which names no other; the guides say where each end-to-end server puts a
program's standard error as its test checks;
every configure preset is described in CONTRIBUTING.md.
  docs_test.py SOURCE_DIR"""

from __future__ import annotations

import glob
import json
import os
import re
import subprocess
import sys

# The end-to-end tests' servers say where a program's standard error goes.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from servers import SERVERS  # noqa: E402
from stock_servers import STOCK_SERVERS  # noqa: E402
from tally import Tally  # noqa: E402

DOCS = ("README.md", "INSTALL.md", "CONTRIBUTING.md", "CHANGELOG.md", "man/man3/*.3",
        "man/man7/*.7")
# A number: digits, perhaps dotted (a version), that is not part of a
# name (x86_64, C99, %7F, 0x7F, libclang-rt-14-dev). Single digits are
# left out: result codes, section numbers, "C++ at 2 cores" read as words.
NUMBER = re.compile(r"(?<![\w.%/-])(\d+(?:\.\d+)*)(?![\w.]*\w)")
TEST_COUNT = re.compile(r"\b\d+\s+(?:tests?|test programs|checks|test cases)\b")


def doc_files(source: str) -> list[str]:
    found = []
    for pattern in DOCS:
        found += sorted(glob.glob(os.path.join(source, pattern)))
    return found


def doc_lines(path: str):
    """(line number, text) of the lines that say something: a page's
    date and comments are left out."""
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            if line.startswith(".Dd ") or line.startswith('.\\"'):
                continue
            yield number, line


def read_facts(source: str) -> tuple[dict[str, list[tuple[str, str, str]]], list[str]]:
    """numbers.txt: NUMBER KIND SOURCE [ARGUMENT] -- WHY, by number."""
    facts: dict[str, list[tuple[str, str, str]]] = {}
    problems = []
    path = os.path.join(source, "tests", "docs", "numbers.txt")
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            line = line.split("#", 1)[0].strip() if line.lstrip().startswith("#") else line.strip()
            if not line:
                continue
            head, _, why = line.partition(" -- ")
            fields = head.split(None, 3)
            if len(fields) < 3 or fields[1] not in ("in", "count", "fact") or not why.strip():
                problems.append(f"numbers.txt:{number}: want 'NUMBER in|count|fact SOURCE"
                                f" [PATTERN] -- WHY', have {line!r}")
                continue
            value, kind, where = fields[0], fields[1], fields[2]
            argument = fields[3] if len(fields) > 3 else ""
            facts.setdefault(value, []).append((kind, where, argument))
    return facts, problems


def fact_holds(source: str, value: str, kind: str, where: str, argument: str) -> str | None:
    """None when the source produces the number, else what is wrong."""
    if kind == "fact":
        return None
    path = os.path.join(source, where)
    if not os.path.isfile(path):
        return f"{value}: {where} does not exist"
    with open(path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    if kind == "in":
        pattern = r"(?<![\d.])" + re.escape(value) + r"(?![\d])"
        return None if re.search(pattern, text) else f"{value} is not in {where}"
    have = sum(1 for line in text.splitlines() if re.search(argument, line))
    return None if str(have) == value else (f"{value}: {where} has {have} lines matching "
                                            f"{argument!r}")


def numbers(source: str) -> list[str]:
    facts, found = read_facts(source)
    used = set()
    for path in doc_files(source):
        name = os.path.relpath(path, source)
        for number, line in doc_lines(path):
            for count in TEST_COUNT.findall(line):
                found.append(f"{name}:{number}: a count of tests in prose ({count!r}): "
                             "say what is tested, not how many")
            for match in NUMBER.finditer(line):
                value = match.group(1)
                if len(value) == 1:
                    continue
                if value not in facts:
                    found.append(f"{name}:{number}: {value} has no source: add a line "
                                 f"'{value} in FILE -- WHY' to tests/docs/numbers.txt")
                used.add(value)
    for value, entries in sorted(facts.items()):
        if value not in used:
            found.append(f"numbers.txt: {value} is in no document: remove its line")
        for kind, where, argument in entries:
            problem = fact_holds(source, value, kind, where, argument)
            if problem:
                found.append(f"numbers.txt: {problem}")
    return found


def install_tasks(source: str) -> list[str]:
    listing = subprocess.run(["bash", os.path.join(source, "scripts", "install-deps.sh"),
                              "--list"], capture_output=True, text=True, check=True).stdout
    tasks, users = {}, {}
    for task, packages, used_by in re.findall(r"^([a-z0-9-]+): (.*)\n    used by (.*)$",
                                              listing, re.MULTILINE):
        tasks[task] = packages.split()
        users[task] = used_by
    found = [] if tasks else ["install-deps.sh --list printed no task"]
    for task, used_by in sorted(users.items()):
        for path in re.findall(r"(?:scripts|bench)/[\w/.-]+\.sh", used_by):
            if not os.path.isfile(os.path.join(source, path)):
                found.append(f"task {task} is used by {path}, which does not exist")
    # Every task a document or a script asks for by name.
    named = []
    for path in doc_files(source) + glob.glob(os.path.join(source, "scripts", "*.sh")) + \
            glob.glob(os.path.join(source, "bench", "**", "*.sh"), recursive=True) + \
            [os.path.join(source, ".ci", "run")]:
        with open(path, encoding="utf-8") as file:
            for call in re.findall(r"install-deps\.sh((?: +[a-z][a-z0-9-]*(?![\w/.-]))+)",
                                   file.read()):
                named += [(os.path.relpath(path, source), task) for task in call.split()]
    found += [f"{path} names task {task}, which install-deps.sh --list does not print"
              for path, task in named if task not in tasks]
    foreign = any(":" in package for packages in tasks.values() for package in packages)
    with open(os.path.join(source, "INSTALL.md"), encoding="utf-8") as file:
        if foreign and "dpkg --add-architecture" not in file.read():
            found.append("a task adds a foreign architecture, which INSTALL.md does not say")
    return found


def guides(source: str) -> list[str]:
    return sorted(glob.glob(os.path.join(source, "man", "man7", "*.7")))


def rendered_guide(source: str) -> str:
    text = "".join(subprocess.run(["mandoc", "-T", "ascii", page], capture_output=True, text=True,
                                  check=True).stdout for page in guides(source))
    text = re.sub(r".\x08", "", text)
    return " ".join(text.replace("-\n", "-").split())


def deploy_snippets(source: str) -> list[str]:
    guide = ""
    for page in guides(source):
        with open(page, encoding="utf-8") as file:
            guide += file.read()
    named = set(re.findall(r"\$deploy/([\w.-]+)", guide))
    files = set(os.listdir(os.path.join(source, "examples", "deploy")))
    return ([f"no guide deploys examples/deploy/{name}"
             for name in sorted(files - named)] +
            [f"a guide names $deploy/{name}, which examples/deploy/ lacks"
             for name in sorted(named - files)])


def stderr_places(source: str) -> list[str]:
    guide = rendered_guide(source)
    servers = {**SERVERS, **STOCK_SERVERS}
    return [f"no guide says {server.stderr_goes!r} ({name})"
            for name, server in servers.items() if " ".join(server.stderr_goes.split()) not in guide]


def presets(source: str) -> list[str]:
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as file:
        names = [preset["name"] for preset in json.load(file)["configurePresets"]
                 if not preset.get("hidden")]
    with open(os.path.join(source, "CONTRIBUTING.md"), encoding="utf-8") as file:
        section = file.read().split("**Presets.**", 1)[-1].split("\n\n", 1)[0]
    return [f"preset {name} is not described under Presets in CONTRIBUTING.md"
            for name in names if f"`{name}`" not in section]


def main() -> int:
    source = os.path.abspath(sys.argv[1])
    tally = Tally()
    for name, check in (("every number in the docs has its source", numbers),
                        ("every task named is install-deps.sh's", install_tasks),
                        ("a guide deploys every snippet of examples/deploy/", deploy_snippets),
                        ("the guides say where each server puts standard error",
                         stderr_places),
                        ("every configure preset is described", presets)):
        tally.record(name, check(source))
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
