# SPDX-License-Identifier: ISC
"""The one account the tests sign in with, and the login directory made
for it: a credentials file with its crypt(3) hash and an empty sessions
directory. The password is the tests' own; the example has none built in."""

from __future__ import annotations

import os

NAME = "ada"
PASSWORD = "correct horse battery staple"
# crypt.crypt(PASSWORD, crypt.mksalt(crypt.METHOD_SHA512)), made once.
HASH = ("$6$yRyWnSjmyv3AOslc$RU2fIwsBcZF12HQk367vbUeGAVDJMYIraJQvgZY6ZKyg0R7gWg08qQG2qcoRL3"
        "wFdgrwC9fOjsFeYFaWc3iDj/")
COOKIE = "__Host-session"


def write_login_dir(login: str) -> str:
    """The directory login with the credentials and an empty sessions/."""
    os.makedirs(os.path.join(login, "sessions"), exist_ok=True)
    with open(os.path.join(login, "credentials"), "w", encoding="ascii") as credentials:
        credentials.write(f"# name:hash\nbob:!locked\n{NAME}:{HASH}\n")
    return login


def make_login_dir(parent: str) -> str:
    """<parent>/login, written as write_login_dir() does."""
    return write_login_dir(os.path.join(parent, "login"))
