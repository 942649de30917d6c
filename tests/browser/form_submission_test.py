#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Headless Chromium fills the example form page behind lighttpd (or, with
--server, another server of the end-to-end table: busybox httpd for the
musl build), submits it
by GET and by POST with hostile values, and checks that the answer shows
every value as text, in order, and that nothing the values carried ran.
Then it saves a note of text in several scripts on the note page, which
reads it as UTF-8, and must see it back, byte for byte, after the
redirect.

Exit codes: 0 all cases passed, 1 a case failed, 77 skipped (a browser,
its driver or the server is not installed), as CTest's SKIP_RETURN_CODE.
"""

import argparse
import dataclasses
import os
import pathlib
import shutil
import sys
import time
import urllib.parse

import cgi_server
import chromium
import webdriver

SKIPPED = 77
PAGE_TIMEOUT_S = 15
# Time given to an injected handler (an <img> onerror) to fire before the
# check that it did not.
SETTLE_S = 0.5

# Every injected script and handler would set this window property or the
# page title, so either one shows that submitted text ran as code.
MARKER = "velquarinPwned"

HOSTILE_NAME = (
    "Ada & Bob = \"friends\" + 'co' 100% "
    f"<script>document.title='{MARKER}';window.{MARKER}='name'</script>"
)
HOSTILE_MESSAGE = (
    f"line one: a=1&b=2 + c <img src=x onerror=\"window.{MARKER}='img'\">\n"
    f"line two 'single' \"double\" <script>window.{MARKER}='message'</script>"
)


@dataclasses.dataclass(frozen=True)
class Submission:
    title: str
    method: str  # "get" or "post": picks the form and its submit button
    name: str  # typed into the name field
    message: str  # typed into the textarea; "\n" is the Enter key
    ticked: tuple  # indexes of the topping checkboxes to tick
    # What the name shows on the answer page: the typed text, or None for
    # the NULL marker of a value that did not decode.
    shown_name: object


SUBMISSIONS = [
    Submission("hostile text by GET", "get", HOSTILE_NAME, HOSTILE_MESSAGE, (0, 2), HOSTILE_NAME),
    Submission("hostile text by POST", "post", HOSTILE_NAME, HOSTILE_MESSAGE, (0, 1, 2), HOSTILE_NAME),
    # A browser sends non-ASCII text as escapes above %7F, which do not
    # decode; an empty textarea still sends its pair, with an empty value.
    Submission("non-ASCII name and empty message by POST", "post", "Zo\u00eb", "", (1,), None),
]

# Reads the answer page into plain data: each pair, whether its key and
# value hold nothing but text and line breaks, and every trace of code.
READ_ANSWER_JS = """
const textOnly = (node) => Array.from(node.childNodes).every(
    (child) => child.nodeType === Node.TEXT_NODE || child.nodeName === 'BR');
const side = (li, cls) => {
  const code = li.querySelector('code.' + cls);
  if (code) return {text: code.textContent, textOnly: textOnly(code)};
  return null;
};
const pairs = Array.from(document.querySelectorAll('#pairs > li')).map((li) => ({
  key: side(li, 'key'),
  value: side(li, 'value'),
  nulls: li.querySelectorAll('em.null').length,
}));
const handlers = [];
for (const element of document.querySelectorAll('*')) {
  for (const attribute of element.attributes) {
    if (attribute.name.startsWith('on')) handlers.push(element.nodeName + ' ' + attribute.name);
  }
}
const method = document.getElementById('method');
const contentType = document.getElementById('content-type');
return {
  method: method ? method.textContent : null,
  contentType: contentType ? contentType.textContent : null,
  pairs: pairs,
  handlers: handlers,
  injectedScripts: Array.from(document.scripts)
      .filter((script) => script.textContent.includes(arguments[0])).length,
  ran: window[arguments[0]] === undefined ? null : String(window[arguments[0]]),
  title: document.title,
};
"""


def fill_and_submit(session, form_url, submission):
    webdriver.navigate(session, form_url)
    form = f"#{submission.method}-form"
    for field, text in (("input[name=name]", submission.name), ("textarea[name=message]", submission.message)):
        element = webdriver.find_element(session, f"{form} {field}")
        webdriver.clear(session, element)
        if text:
            webdriver.send_keys(session, element, text)
    checkboxes = webdriver.find_elements(session, f"{form} input[type=checkbox][name=topping]")
    ticked_values = []
    for index, checkbox in enumerate(checkboxes):
        wanted = index in submission.ticked
        if webdriver.element_property(session, checkbox, "checked") != wanted:
            webdriver.click(session, checkbox)
        if wanted:
            ticked_values.append(webdriver.element_property(session, checkbox, "value"))
    if len(ticked_values) != len(submission.ticked):
        raise AssertionError(f"form has {len(checkboxes)} toppings, case ticks {submission.ticked}")
    webdriver.click(session, webdriver.find_element(session, f"#{submission.method}-submit"))
    return ticked_values


def wait_for_answer(session):
    deadline = time.monotonic() + PAGE_TIMEOUT_S
    while time.monotonic() < deadline:
        ready = webdriver.execute(
            session,
            "return document.readyState === 'complete' && !!document.getElementById('pairs');",
        )
        if ready:
            time.sleep(SETTLE_S)
            return webdriver.execute(session, READ_ANSWER_JS, MARKER)
        time.sleep(0.1)
    raise AssertionError(f"no answer page with #pairs within {PAGE_TIMEOUT_S}s")


def expected_pairs(submission, ticked_values):
    return [("name", submission.shown_name), ("message", submission.message)] + [
        ("topping", value) for value in ticked_values
    ]


def shown_pairs(answer):
    shown = []
    for pair in answer["pairs"]:
        key = pair["key"]["text"] if pair["key"] else None
        value = pair["value"]["text"] if pair["value"] else None
        shown.append((key, value))
    return shown


def sent_query_problems(submission, ticked_values, url):
    """What the browser put in the address: the GET form's pairs, encoded
    so that they decode back to the typed text; nothing for POST."""
    query = urllib.parse.urlsplit(url).query
    if submission.method == "post":
        return [] if query == "" else [f"POST answer URL has a query: {url}"]
    # Browsers send textarea line breaks as CR LF.
    sent = urllib.parse.parse_qsl(query, keep_blank_values=True)
    typed = [("name", submission.name), ("message", submission.message.replace("\n", "\r\n"))]
    typed += [("topping", value) for value in ticked_values]
    return [] if sent == typed else [f"GET query {query!r} decodes to {sent!r}, typed {typed!r}"]


def answer_problems(submission, ticked_values, answer):
    problems = []
    want_method = submission.method.upper()
    if answer["method"] != want_method:
        problems.append(f"#method shows {answer['method']!r}, want {want_method!r}")
    want_type = "application/x-www-form-urlencoded" if submission.method == "post" else ""
    if answer["contentType"] != want_type:
        problems.append(f"#content-type shows {answer['contentType']!r}, want {want_type!r}")

    # Line breaks come back as <br/> plus a line feed with the CR dropped,
    # so the text content equals what was typed.
    want = expected_pairs(submission, ticked_values)
    got = shown_pairs(answer)
    if got != want:
        problems.append(f"pairs shown {got!r}, want {want!r}")
    want_nulls = [1 if value is None else 0 for _, value in want]
    got_nulls = [pair["nulls"] for pair in answer["pairs"]]
    if len(got_nulls) == len(want_nulls) and got_nulls != want_nulls:
        problems.append(f"NULL markers per pair {got_nulls}, want {want_nulls}")
    for index, pair in enumerate(answer["pairs"]):
        for side in ("key", "value"):
            if pair[side] and not pair[side]["textOnly"]:
                problems.append(f"pair {index} {side} holds elements other than text and <br>")

    if "<script>" in submission.name and submission.shown_name is not None:
        name_texts = [value for key, value in got if key == "name"]
        if not any(value and "<script>" in value for value in name_texts):
            problems.append("the literal <script> text of the name is not shown")
    if answer["ran"] is not None:
        problems.append(f"submitted code ran: window.{MARKER} = {answer['ran']!r}")
    if MARKER in answer["title"]:
        problems.append(f"submitted code ran: title is {answer['title']!r}")
    if answer["injectedScripts"]:
        problems.append(f"{answer['injectedScripts']} submitted <script> element(s) in the page")
    if answer["handlers"]:
        problems.append(f"event handler attributes in the page: {answer['handlers']}")
    return problems


def run_submission(session, form_url, submission, artifacts):
    ticked_values = fill_and_submit(session, form_url, submission)
    answer = wait_for_answer(session)
    slug = "".join(c if c.isalnum() else "-" for c in submission.title)
    (artifacts / f"{slug}.png").write_bytes(webdriver.screenshot_png(session))
    problems = sent_query_problems(submission, ticked_values, webdriver.current_url(session))
    return problems + answer_problems(submission, ticked_values, answer)


# Typed, then a character outside the Basic Multilingual Plane added by
# script, which ChromeDriver cannot type: Chromium encodes and sends all of
# it as UTF-8, %XX escapes above %7F.
NOTE_TYPED = "Ren\u00e9e Zo\u00eb \u2014 \u65e5\u672c\u8a9e, \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac & <b>"
NOTE_ADDED = " \U0001F600"


def run_note(session, note_url, artifacts):
    """The note page's form, submitted: the redirect's address and the
    page it leads to must hold the note exactly."""
    webdriver.navigate(session, note_url)
    area = "#note-form textarea[name=note]"
    webdriver.send_keys(session, webdriver.find_element(session, area), NOTE_TYPED)
    webdriver.execute(session, "document.querySelector(arguments[0]).value += arguments[1];",
                      area, NOTE_ADDED)
    webdriver.click(session, webdriver.find_element(session, "#note-submit"))
    deadline = time.monotonic() + PAGE_TIMEOUT_S
    saved = None
    while time.monotonic() < deadline and saved is None:
        saved = webdriver.execute(
            session,
            "const q = document.querySelector('#saved q');"
            "return document.readyState === 'complete' && q ? q.textContent : null;",
        )
        if saved is None:
            time.sleep(0.1)
    (artifacts / "note.png").write_bytes(webdriver.screenshot_png(session))
    want = NOTE_TYPED + NOTE_ADDED
    problems = []
    if saved != want:
        problems.append(f"the note page shows {saved!r}, want {want!r}")
    query = urllib.parse.urlsplit(webdriver.current_url(session)).query
    sent = urllib.parse.parse_qsl(query, keep_blank_values=True, errors="strict")
    if sent != [("note", want)]:
        problems.append(f"the redirect's query {query!r} decodes to {sent!r}")
    return problems


def missing_tools(server):
    reasons = []
    if chromium.find_chromium() is None:
        reasons.append("chromium not found on PATH (Debian package chromium; or set VELQUARIN_CHROMIUM)")
    if chromium.find_chromedriver() is None:
        reasons.append(
            "chromedriver not found on PATH (Debian package chromium-driver; or set VELQUARIN_CHROMEDRIVER)"
        )
    if shutil.which(server) is None:
        reasons.append(f"{server} not found on PATH (Debian package {server})")
    return reasons


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--artifacts-dir", required=True, type=pathlib.Path)
    parser.add_argument("--server", default="lighttpd", choices=["lighttpd", "busybox"])
    arguments = parser.parse_args()

    # lighttpd lives in /usr/sbin, which a non-root PATH may lack.
    os.environ["PATH"] += os.pathsep + "/usr/sbin"
    reasons = missing_tools(arguments.server)
    if reasons:
        print("SKIPPED: " + "; ".join(reasons))
        return SKIPPED

    artifacts = arguments.artifacts_dir
    artifacts.mkdir(parents=True, exist_ok=True)
    if arguments.server == "lighttpd":
        server = cgi_server.CgiServer(
            str(arguments.source_dir / "scripts" / "lighttpd-run.sh"),
            str(arguments.build_dir),
            artifacts / "lighttpd.log",
        )
    else:
        server = cgi_server.TableServer(arguments.server, arguments.source_dir, arguments.build_dir)
    browser = chromium.HeadlessChromium(
        chromium.find_chromium(), chromium.find_chromedriver(), artifacts / "chromedriver.log"
    )
    failed = 0
    cases = 0
    with server as base_url, browser as session:
        form_url = base_url + "/cgi-bin/form.cgi"
        runs = [(submission.title, lambda s=submission: run_submission(session, form_url, s, artifacts))
                for submission in SUBMISSIONS]
        runs.append(("a UTF-8 note in several scripts, saved and shown",
                     lambda: run_note(session, base_url + "/cgi-bin/note.cgi", artifacts)))
        for title, run in runs:
            try:
                problems = run()
            except (AssertionError, webdriver.WebDriverError) as failure:
                problems = [str(failure)]
            print(f"{'FAIL' if problems else 'ok  '} {title}")
            for problem in problems:
                print(f"     {problem}")
            failed += bool(problems)
            cases += 1
    print(f"browser: {cases - failed} passed, {failed} failed (screenshots in {artifacts})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
