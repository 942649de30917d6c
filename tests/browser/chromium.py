# SPDX-License-Identifier: ISC
"""Finds Chromium and ChromeDriver and starts a headless browser session."""

import os
import shutil
import subprocess
import tempfile

import loopback
import webdriver

DRIVER_START_TIMEOUT_S = 30


def find_program(setting, names):
    """The program named by the environment variable setting, else the first
    of names found on PATH; None when there is none."""
    configured = os.environ.get(setting)
    if configured:
        return shutil.which(configured)
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def find_chromium():
    return find_program("VELQUARIN_CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])


def find_chromedriver():
    return find_program("VELQUARIN_CHROMEDRIVER", ["chromedriver"])


def browser_arguments(user_data_dir):
    # The network here is closed: background fetches only fail and slow the
    # start, so every feature that phones home is off.
    arguments = [
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        f"--user-data-dir={user_data_dir}",
        "--window-size=1000,900",
    ]
    # Chromium refuses to start as root with its sandbox; ordinary users keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments


class HeadlessChromium:
    """A chromedriver process and one browser session, ended on exit."""

    def __init__(self, chromium_path, chromedriver_path, log_path):
        self.chromium_path = chromium_path
        self.chromedriver_path = chromedriver_path
        self.log_path = log_path
        self.driver = None
        self.session = None
        self.profile = None

    def __enter__(self):
        self.profile = tempfile.TemporaryDirectory(prefix="velquarin-chromium-")
        port = loopback.free_port()
        with open(self.log_path, "wb") as log:
            self.driver = subprocess.Popen(
                [self.chromedriver_path, f"--port={port}", "--allowed-ips=127.0.0.1"],
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=subprocess.STDOUT,
            )
        base_url = f"http://127.0.0.1:{port}"
        try:
            webdriver.wait_until_ready(base_url, DRIVER_START_TIMEOUT_S)
            self.session = webdriver.new_session(
                base_url,
                {
                    "browserName": "chrome",
                    "goog:chromeOptions": {
                        "binary": self.chromium_path,
                        "args": browser_arguments(self.profile.name),
                    },
                },
            )
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.session

    def __exit__(self, *_):
        if self.session is not None:
            try:
                webdriver.end_session(self.session)
            except (OSError, webdriver.WebDriverError):
                pass  # the driver is stopped below either way
            self.session = None
        if self.driver is not None:
            self.driver.terminate()
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait(timeout=10)
            self.driver = None
        if self.profile is not None:
            self.profile.cleanup()
            self.profile = None
