#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Headless Chromium uploads two files through the example upload page
behind lighttpd (or --server, as the form page's test takes it): a 3 MiB binary file and a small one with a non-ASCII
name, with two text fields. The answer page must show each file's name as
typed, its size and its SHA-256, and the text fields.

Exit codes: 0 passed, 1 failed, 77 skipped (a browser, its driver or
lighttpd is not installed), as CTest's SKIP_RETURN_CODE.
"""

import argparse
import hashlib
import os
import pathlib
import random
import sys
import tempfile
import time

import cgi_server
import chromium
import webdriver
from form_submission_test import SKIPPED, missing_tools

PAGE_TIMEOUT_S = 30
BINARY_SIZE = 3 * 1024 * 1024
OTHER_NAME = "r\u00e9sum\u00e9 \u65e5\u672c \u00e0 l'\u00e9t\u00e9.txt"
TITLE = "Vacances d'\u00e9t\u00e9"
NOTE = "two files & <b>no</b> tags"

READ_ANSWER_JS = """
const files = {};
for (const li of document.querySelectorAll('#files > li')) {
  files[li.id] = {
    filename: li.querySelector('code.filename').textContent,
    size: li.querySelector('span.size').textContent,
    sha256: li.querySelector('code.sha256').textContent,
  };
}
const fields = Array.from(document.querySelectorAll('#fields > li')).map((li) => [
  li.querySelector('code.name').textContent, li.querySelector('code.value').textContent]);
return {files: files, fields: fields, title: document.title};
"""


def wait_for_answer(session):
    deadline = time.monotonic() + PAGE_TIMEOUT_S
    while time.monotonic() < deadline:
        if webdriver.execute(session, "return document.readyState === 'complete' && "
                                      "!!document.getElementById('files');"):
            return webdriver.execute(session, READ_ANSWER_JS)
        time.sleep(0.1)
    raise AssertionError(f"no answer page with #files within {PAGE_TIMEOUT_S}s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir", required=True, type=pathlib.Path)
    parser.add_argument("--artifacts-dir", required=True, type=pathlib.Path)
    parser.add_argument("--server", default="lighttpd", choices=["lighttpd", "busybox"])
    arguments = parser.parse_args()
    os.environ["PATH"] += os.pathsep + "/usr/sbin"
    reasons = missing_tools(arguments.server)
    if reasons:
        print("SKIPPED: " + "; ".join(reasons))
        return SKIPPED
    artifacts = arguments.artifacts_dir
    artifacts.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory(prefix="velquarin-upload-files.") as scratch:
        binary = pathlib.Path(scratch) / "photo.bin"
        # Fixed bytes, CR LF and dashes among them, so a failure repeats.
        binary.write_bytes(random.Random(23).randbytes(BINARY_SIZE))
        other = pathlib.Path(scratch) / OTHER_NAME
        other.write_bytes("caf\u00e9\r\n--\r\n".encode())
        want = {
            "file-first": {"filename": binary.name, "size": str(BINARY_SIZE),
                           "sha256": hashlib.sha256(binary.read_bytes()).hexdigest()},
            "file-second": {"filename": OTHER_NAME, "size": str(len(other.read_bytes())),
                            "sha256": hashlib.sha256(other.read_bytes()).hexdigest()},
        }
        if arguments.server == "lighttpd":
            server = cgi_server.CgiServer(
                str(arguments.source_dir / "scripts" / "lighttpd-run.sh"),
                str(arguments.build_dir), artifacts / "upload-lighttpd.log",
                probe_path="/cgi-bin/upload.cgi")
        else:
            server = cgi_server.TableServer(arguments.server, arguments.source_dir,
                                            arguments.build_dir)
        browser = chromium.HeadlessChromium(
            chromium.find_chromium(), chromium.find_chromedriver(),
            artifacts / "upload-chromedriver.log")
        problems = []
        with server as base_url, browser as session:
            try:
                webdriver.navigate(session, base_url + "/cgi-bin/upload.cgi")
                webdriver.send_keys(session, webdriver.find_element(session, "#title"), TITLE)
                webdriver.send_keys(session, webdriver.find_element(session, "#note"), NOTE)
                # A file input takes the file's path as its keys.
                webdriver.send_keys(session, webdriver.find_element(session, "#first"), str(binary))
                webdriver.send_keys(session, webdriver.find_element(session, "#second"), str(other))
                webdriver.click(session, webdriver.find_element(session, "#upload-submit"))
                answer = wait_for_answer(session)
                (artifacts / "upload.png").write_bytes(webdriver.screenshot_png(session))
                if answer["files"] != want:
                    problems.append(f"files shown {answer['files']!r}, want {want!r}")
                if answer["fields"] != [["title", TITLE], ["note", NOTE]]:
                    problems.append(f"fields shown {answer['fields']!r}")
            except (AssertionError, webdriver.WebDriverError) as failure:
                problems.append(str(failure))
    print(f"{'FAIL' if problems else 'ok  '} a 3 MiB binary file and a non-ASCII file name")
    for problem in problems:
        print(f"     {problem}")
    print(f"browser upload: {0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
