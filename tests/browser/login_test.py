#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Headless Chromium signs in through the login example behind lighttpd,
keeps its __Host- session cookie with the attributes the page set, is
signed in on the next visit, has a forged cross-site POST (from a data:
page, as another site's form would be) refused without losing the
session, and signs out, which removes the cookie from the browser.

Exit codes: 0 all steps passed, 1 a step failed, 77 skipped (a browser,
its driver or lighttpd is not installed, or login.cgi is not built), as
CTest's SKIP_RETURN_CODE.
"""

import argparse
import os
import pathlib
import sys
import tempfile
import time
import urllib.parse

import cgi_server
import chromium
import webdriver

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import login_fixture  # noqa: E402

SKIPPED = 77
PAGE_TIMEOUT_S = 15


def wait_for(session, element_id):
    """Waits for a loaded page holding the element; returns the page's text."""
    deadline = time.monotonic() + PAGE_TIMEOUT_S
    script = ("return document.readyState === 'complete' && "
              f"!!document.getElementById('{element_id}') ? document.body.innerText : null;")
    while time.monotonic() < deadline:
        text = webdriver.execute(session, script)
        if text is not None:
            return text
        time.sleep(0.1)
    raise AssertionError(f"no page with #{element_id} within {PAGE_TIMEOUT_S}s: "
                         f"{webdriver.current_url(session)}")


def wait_for_text(session, text):
    deadline = time.monotonic() + PAGE_TIMEOUT_S
    while time.monotonic() < deadline:
        body = webdriver.execute(
            session, "return document.readyState === 'complete' && document.body ? "
                     "document.body.innerText : '';")
        if text in body:
            return
        time.sleep(0.1)
    raise AssertionError(f"no page saying {text!r} within {PAGE_TIMEOUT_S}s")


def session_cookies(session):
    return [c for c in webdriver.cookies(session) if c["name"] == login_fixture.COOKIE]


def sign_in(session, login_url):
    webdriver.navigate(session, login_url)
    wait_for(session, "login-form")
    webdriver.send_keys(session, webdriver.find_element(session, "input[name=name]"),
                        login_fixture.NAME)
    webdriver.send_keys(session, webdriver.find_element(session, "input[name=password]"),
                        login_fixture.PASSWORD)
    webdriver.click(session, webdriver.find_element(session, "#login-submit"))
    text = wait_for(session, "signed-in")
    return [] if f"Signed in as {login_fixture.NAME}" in text else [f"signed in page: {text!r}"]


def cookie_problems(session):
    found = session_cookies(session)
    if len(found) != 1:
        return [f"the browser keeps {len(found)} {login_fixture.COOKIE} cookies: {found}"]
    cookie = found[0]
    want = {"path": "/", "secure": True, "httpOnly": True, "sameSite": "Lax"}
    problems = [f"cookie {key} is {cookie.get(key)!r}, want {value!r}"
                for key, value in want.items() if cookie.get(key) != value]
    # Host-only: no Domain was set, so the cookie's domain is the host's.
    if cookie.get("domain") != "127.0.0.1":
        problems.append(f"cookie domain is {cookie.get('domain')!r}, want the host alone")
    if len(cookie.get("value", "")) != 43:
        problems.append("the session token is not 43 characters")
    # HttpOnly: the page's scripts do not see it.
    if login_fixture.COOKIE in webdriver.execute(session, "return document.cookie;"):
        problems.append("document.cookie shows the session")
    return problems


def cross_site_post(session, login_url):
    """Another site's page that posts to the login at once: data: URLs
    are an origin of their own, so Chromium sends Sec-Fetch-Site:
    cross-site."""
    page = (f'<form method="post" action="{login_url}"><input name="action" value="logout">'
            "</form><script>document.forms[0].submit()</script>")
    webdriver.navigate(session, "data:text/html," + urllib.parse.quote(page))
    wait_for_text(session, "Cross-site requests are refused.")
    return []


def signed_in_again(session, login_url):
    webdriver.navigate(session, login_url)
    wait_for(session, "signed-in")
    return []


def sign_out(session):
    webdriver.click(session, webdriver.find_element(session, "#logout-submit"))
    wait_for(session, "login-form")
    return [f"left in the browser: {c}" for c in session_cookies(session)]


def run(session, base_url):
    login_url = base_url + "/cgi-bin/login.cgi"
    steps = (
        ("sign in", lambda: sign_in(session, login_url)),
        ("the cookie as the page set it", lambda: cookie_problems(session)),
        ("signed in on the next visit", lambda: signed_in_again(session, login_url)),
        ("a cross-site POST is refused", lambda: cross_site_post(session, login_url)),
        ("still signed in after it", lambda: signed_in_again(session, login_url)),
        ("sign out, and the cookie is gone", lambda: sign_out(session)),
    )
    failed = 0
    for title, step in steps:
        try:
            problems = step()
        except (AssertionError, webdriver.WebDriverError) as failure:
            problems = [str(failure)]
        print(f"{'FAIL' if problems else 'ok  '} {title}")
        for problem in problems:
            print(f"     {problem}")
        failed += bool(problems)
        if problems:
            break
    return failed, len(steps)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--artifacts-dir", required=True, type=pathlib.Path)
    arguments = parser.parse_args()

    os.environ["PATH"] += os.pathsep + "/usr/sbin"
    reasons = []
    if not (arguments.build_dir / "examples" / "login.cgi").exists():
        reasons.append("login.cgi is not built here (the C library has no crypt_r)")
    if chromium.find_chromium() is None:
        reasons.append("chromium not found on PATH (Debian package chromium)")
    if chromium.find_chromedriver() is None:
        reasons.append("chromedriver not found on PATH (Debian package chromium-driver)")
    if not any(os.access(os.path.join(d, "lighttpd"), os.X_OK)
               for d in os.environ["PATH"].split(os.pathsep)):
        reasons.append("lighttpd not found on PATH (Debian package lighttpd)")
    if reasons:
        print("SKIPPED: " + "; ".join(reasons))
        return SKIPPED

    artifacts = arguments.artifacts_dir
    artifacts.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="velquarin-browser-login.") as scratch:
        # lighttpd-run.sh names this directory to the login program.
        os.environ["VELQUARIN_LOGIN_DIR"] = login_fixture.make_login_dir(scratch)
        server = cgi_server.CgiServer(
            str(arguments.source_dir / "scripts" / "lighttpd-run.sh"),
            str(arguments.build_dir),
            artifacts / "lighttpd-login.log",
            probe_path="/cgi-bin/login.cgi",
        )
        browser = chromium.HeadlessChromium(chromium.find_chromium(), chromium.find_chromedriver(),
                                            artifacts / "chromedriver-login.log")
        with server as base_url, browser as session:
            failed, total = run(session, base_url)
            (artifacts / "login.png").write_bytes(webdriver.screenshot_png(session))
    print(f"browser login: {total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
