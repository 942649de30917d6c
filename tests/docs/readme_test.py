#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""What README.md states that the tree can check: the deployment snippets
are the files in examples/deploy/ byte for byte, the table of what the
scripts install is scripts/install-deps.sh's, the stderr table says for
each server what its end-to-end test checks, and every preset the scripts
use is described. The FastCGI set-ups' facts (their snippets, the
fastcgi task, where their programs' standard error goes) are the guide's,
man/man7/velquarin-fastcgi.7, and are checked there.
  readme_test.py SOURCE_DIR"""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys

# The end-to-end tests' servers say where a program's standard error goes.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from servers import SERVERS  # noqa: E402
from tally import Tally  # noqa: E402


GUIDE = os.path.join("man", "man7", "velquarin-fastcgi.7")


def guide_text(source: str) -> str:
    with open(os.path.join(source, GUIDE), encoding="utf-8") as file:
        # The guide's words, without roff's line breaks and escapes.
        return " ".join(file.read().replace("\\e", "\\").split())


def in_guide(name: str) -> bool:
    return "fastcgi" in name or "spawn-fcgi" in name


def deploy_snippets(source: str, readme: str) -> list[str]:
    shown = dict(re.findall(r"^`examples/deploy/([^`]+)`:\n\n```[a-z]*\n(.*?)^```$", readme,
                            re.MULTILINE | re.DOTALL))
    found = []
    directory = os.path.join(source, "examples", "deploy")
    guide = guide_text(source)
    for name in sorted(os.listdir(directory)):
        if in_guide(name):
            if f"examples/deploy/{name}" not in guide:
                found.append(f"{GUIDE} does not name examples/deploy/{name}")
            continue
        with open(os.path.join(directory, name), encoding="utf-8") as snippet:
            text = snippet.read()
        if name not in shown:
            found.append(f"examples/deploy/{name} is not shown")
        elif shown.pop(name) != text:
            found.append(f"the README's examples/deploy/{name} differs from the file")
    found += [f"the README shows examples/deploy/{name}, which does not exist" for name in shown]
    return found


def install_tasks(source: str, readme: str) -> list[str]:
    script = os.path.join(source, "scripts", "install-deps.sh")
    listing = subprocess.run(
        ["bash", "-c", 'eval "$(sed -n "/^declare -A PACKAGES/,/^)/p" "$1")"; '
                       'for task in "${!PACKAGES[@]}"; do echo "$task ${PACKAGES[$task]}"; done',
         "-", script], capture_output=True, text=True, check=True).stdout
    tasks = {line.split(" ", 1)[0]: line.split(" ", 1)[1] for line in listing.splitlines()}
    rows = dict(re.findall(r"^\| `([a-z0-9-]+)` \| ([^|]+?) \| [^|]+ \|$", readme, re.MULTILINE))
    found = []
    guide = guide_text(source)
    for task, packages in sorted(tasks.items()):
        if in_guide(task):
            if f"scripts/install-deps.sh {task} installs {packages}" not in guide:
                found.append(f"{GUIDE} does not say what task {task} installs ({packages})")
            continue
        if task not in rows:
            found.append(f"install-deps task {task} is not in the README's table")
        elif rows[task].split() != packages.split():
            found.append(f"task {task}: the README lists {rows[task]!r}, the script {packages!r}")
    found += [f"the README lists task {task}, which install-deps.sh lacks"
              for task in rows if task not in tasks]
    architectures = sorted({package.split(":")[1] for packages in tasks.values()
                            for package in packages.split() if ":" in package})
    for architecture in architectures:
        if f"dpkg --add-architecture {architecture}" not in readme:
            found.append(f"the README does not say that {architecture} is added to dpkg")
    return found


def stderr_table(source: str, readme: str) -> list[str]:
    section = readme.split("### Where does my program's standard error go?", 1)[-1]
    section = section.split("\n#", 1)[0]
    guide = guide_text(source)
    return [f"the stderr table does not say {server.stderr_goes!r} ({name})"
            for name, server in SERVERS.items()
            if server.stderr_goes not in (guide if in_guide(name) else section)]


def presets(source: str, readme: str) -> list[str]:
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as file:
        names = [preset["name"] for preset in json.load(file)["configurePresets"]
                 if not preset.get("hidden")]
    section = readme.split("**Presets.**", 1)[-1].split("\n\n", 1)[0]
    return [f"preset {name} is not described under Presets" for name in names
            if f"`{name}`" not in section]


def main() -> int:
    source = os.path.abspath(sys.argv[1])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    tally = Tally()
    for name, check in (("deployment snippets are examples/deploy/", deploy_snippets),
                        ("the install table is install-deps.sh's", install_tasks),
                        ("the stderr table says what the e2e tests check", stderr_table),
                        ("every configure preset is described", presets)):
        tally.record(name, check(source, readme))
    return tally.close()

if __name__ == "__main__":
    sys.exit(main())
