# SPDX-License-Identifier: ISC
"""A small W3C WebDriver client over urllib: just what the browser tests use."""

import base64
import dataclasses
import json
import time
import urllib.error
import urllib.request

# The W3C key under which an element reference travels.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"

REQUEST_TIMEOUT_S = 60


class WebDriverError(RuntimeError):
    pass


@dataclasses.dataclass
class Session:
    base_url: str  # the driver's address, such as http://127.0.0.1:9515
    session_id: str


def _call(method, url, payload=None):
    data = None if payload is None else json.dumps(payload).encode()
    request = urllib.request.Request(
        url, data=data, method=method, headers={"Content-Type": "application/json"}
    )
    try:
        with urllib.request.urlopen(request, timeout=REQUEST_TIMEOUT_S) as answer:
            body = json.loads(answer.read() or b"{}")
    except urllib.error.HTTPError as failure:
        # WebDriver reports errors as JSON in the body of a 4xx/5xx answer.
        detail = failure.read().decode(errors="replace")
        raise WebDriverError(f"{method} {url}: {failure.code} {detail[:800]}") from None
    return body.get("value")


def _session_call(session, method, path, payload=None):
    return _call(method, f"{session.base_url}/session/{session.session_id}{path}", payload)


def wait_until_ready(base_url, timeout_s):
    """Polls the driver's status until it accepts sessions."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < deadline:
        try:
            if _call("GET", f"{base_url}/status").get("ready"):
                return
        except (OSError, WebDriverError) as failure:
            last_error = failure
        time.sleep(0.1)
    raise WebDriverError(f"driver at {base_url} not ready after {timeout_s}s: {last_error}")


def new_session(base_url, capabilities):
    value = _call("POST", f"{base_url}/session", {"capabilities": {"alwaysMatch": capabilities}})
    return Session(base_url=base_url, session_id=value["sessionId"])


def end_session(session):
    _call("DELETE", f"{session.base_url}/session/{session.session_id}")


def navigate(session, url):
    _session_call(session, "POST", "/url", {"url": url})


def current_url(session):
    return _session_call(session, "GET", "/url")


def find_element(session, css_selector):
    value = _session_call(
        session, "POST", "/element", {"using": "css selector", "value": css_selector}
    )
    return value[ELEMENT_KEY]


def find_elements(session, css_selector):
    value = _session_call(
        session, "POST", "/elements", {"using": "css selector", "value": css_selector}
    )
    return [found[ELEMENT_KEY] for found in value]


def element_property(session, element, name):
    return _session_call(session, "GET", f"/element/{element}/property/{name}")


def clear(session, element):
    _session_call(session, "POST", f"/element/{element}/clear", {})


def send_keys(session, element, text):
    _session_call(session, "POST", f"/element/{element}/value", {"text": text})


def click(session, element):
    _session_call(session, "POST", f"/element/{element}/click", {})


def execute(session, script, *args):
    """Runs script as a function body in the page and returns its result."""
    return _session_call(session, "POST", "/execute/sync", {"script": script, "args": list(args)})


def cookies(session):
    """Every cookie the browser keeps for the current page, HttpOnly ones
    included, as WebDriver's dicts (name, value, path, domain, secure,
    httpOnly, sameSite)."""
    return _session_call(session, "GET", "/cookie")


def screenshot_png(session):
    return base64.b64decode(_session_call(session, "GET", "/screenshot"))
