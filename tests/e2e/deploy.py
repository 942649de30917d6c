# SPDX-License-Identifier: ISC
"""The deployment snippets of examples/deploy/, as velquarin(7) deploys them,
pointed at a test's private directories: each place a snippet names (the
programs' directory, the guestbook, fcgiwrap's socket, the port) is
replaced by the test's own, so the servers run the documented config."""

from __future__ import annotations

import os

# What the snippets say, by the name a test gives its own value.
PLACES = {
    "cgi_bin": "/usr/lib/cgi-bin",
    "guestbook": "/var/lib/velquarin-guestbook",
    "login": "/var/lib/velquarin-login",
    "socket": "/run/fcgiwrap.socket",
    "home": "/srv/www",
    "root": "/var/www/html",
    "port": "8080",
}


def path(source_dir: str, name: str) -> str:
    return os.path.join(source_dir, "examples", "deploy", name)


def snippet(source_dir: str, name: str, **places: str) -> str:
    """The snippet with each named place replaced; a place the snippet no
    longer names is an error, so that no test falls back to the system's
    directories or sockets."""
    with open(path(source_dir, name), encoding="utf-8") as source:
        text = source.read()
    for place, value in places.items():
        documented = PLACES[place]
        if documented not in text:
            raise ValueError(f"{name} no longer names {documented} ({place})")
        text = text.replace(documented, value)
    return text
