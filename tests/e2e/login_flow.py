# SPDX-License-Identifier: ISC
"""The login example through a server, as a browser session goes: signed
out, a wrong password, a sign-in that sets a __Host- cookie, the page seen
with it, cross-site POSTs refused with or without Fetch Metadata, a
sign-out that deletes the cookie and its session. Each step's request
depends on what the one before answered, so the flow is a function of
its own rather than rows of the table."""

from __future__ import annotations

import re
import urllib.parse

from client import Request, Response, send
import login_fixture

LOGIN = "/cgi-bin/login.cgi"
URLENCODED = "Content-Type: application/x-www-form-urlencoded"
SESSION = re.compile(r"set-cookie: __Host-session=([A-Za-z0-9_-]{43}); Max-Age=3600; Path=/; "
                     r"Secure; HttpOnly; SameSite=Lax$")
DELETION = ("set-cookie: __Host-session=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
            "Path=/; Secure; HttpOnly; SameSite=Lax")


def form(**fields: str) -> bytes:
    return urllib.parse.urlencode(fields).encode()


def post(port: int, body: bytes, *headers: str) -> Response:
    return send(port, Request("POST", LOGIN, body, headers=(URLENCODED, *headers)))


def get(port: int, *headers: str) -> Response:
    return send(port, Request("GET", LOGIN, headers=headers))


def cookies_set(response: Response) -> list[str]:
    return [h for h in response.headers if h.startswith("set-cookie:")]


def expect(step: str, response: Response, status: int, contains: str = "",
           cookies: int | None = 0) -> list[str]:
    found = []
    if response.status != status:
        found.append(f"{step}: status {response.status}, want {status}")
    if contains and contains.encode() not in response.body:
        found.append(f"{step}: the body lacks {contains!r}: {response.body[:200]!r}")
    if cookies is not None and len(cookies_set(response)) != cookies:
        found.append(f"{step}: {len(cookies_set(response))} Set-Cookie lines, want {cookies}: "
                     f"{cookies_set(response)}")
    return found


def login_problems(port: int, passes_environment: bool) -> list[str]:
    if not passes_environment:
        return expect("a server that passes no environment", get(port), 500,
                      "The login has no directory")
    origin = f"Origin: http://127.0.0.1:{port}"
    same = "Sec-Fetch-Site: same-origin"
    sign_in = form(action="login", name=login_fixture.NAME, password=login_fixture.PASSWORD)
    problems = expect("signed out", get(port), 200, '<form id="login-form" method="post">')
    problems += expect("a wrong password",
                       post(port, form(action="login", name=login_fixture.NAME, password="x"),
                            origin, same), 403, "The name or password is wrong.")
    problems += expect("an unknown name, the right password",
                       post(port, form(action="login", name="eve",
                                       password=login_fixture.PASSWORD), origin), 403,
                       "The name or password is wrong.")
    problems += expect("a locked account", post(port, form(action="login", name="bob",
                                                           password="!locked"), origin),
                       403, "The name or password is wrong.")
    problems += expect("a cross-site sign-in, Fetch Metadata",
                       post(port, sign_in, "Origin: https://evil.example",
                            "Sec-Fetch-Site: cross-site"), 403, "Cross-site requests are refused.")
    problems += expect("a cross-site sign-in, Origin alone",
                       post(port, sign_in, "Origin: https://evil.example"), 403,
                       "Cross-site requests are refused.")

    signed_in = post(port, sign_in, origin, same)
    problems += expect("the sign-in", signed_in, 303, cookies=1)
    if "location: /cgi-bin/login.cgi" not in signed_in.headers:
        problems.append(f"the sign-in: no redirect back: {signed_in.headers}")
    tokens = [m.group(1) for h in cookies_set(signed_in) if (m := SESSION.match(h))]
    if len(tokens) != 1:
        return problems + [f"the sign-in set no session cookie: {cookies_set(signed_in)}"]
    session = f"Cookie: theme=dark; {login_fixture.COOKIE}={tokens[0]}"
    problems += expect("the page with the session", get(port, session), 200,
                       "Signed in as <b>ada</b>.")
    # A cookie that only looks like it: another case, or another token.
    problems += expect("a __host- cookie is not the session",
                       get(port, f"Cookie: __host-session={tokens[0]}"), 200,
                       '<form id="login-form"')
    problems += expect("a forged token", get(port, f"Cookie: {login_fixture.COOKIE}={'A' * 43}"),
                       200, '<form id="login-form"')
    problems += expect("a cross-site sign-out",
                       post(port, form(action="logout"), session, "Sec-Fetch-Site: cross-site"),
                       403, "Cross-site requests are refused.")
    problems += expect("still signed in", get(port, session), 200, "Signed in as")

    signed_out = post(port, form(action="logout"), session, origin, same)
    problems += expect("the sign-out", signed_out, 303, cookies=1)
    if DELETION not in signed_out.headers:
        problems.append(f"the sign-out deletes no cookie: {cookies_set(signed_out)}")
    problems += expect("the old cookie after the sign-out", get(port, session), 200,
                       '<form id="login-form"')
    return problems
