"""Starting and stopping the three web servers, each on a loopback port
with a private config in a scratch directory. Each serves copies of the
given CGI programs under /cgi-bin/."""

from __future__ import annotations

import os
import shutil
import signal
import socket
import subprocess
import time

START_SECONDS = 15
STOP_SECONDS = 10


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """A group of processes started in order and stopped by PID in reverse."""

    def __init__(self, workdir: str):
        self.workdir = workdir
        self.processes: list[subprocess.Popen] = []
        self.logs: list[str] = []

    def spawn(self, name: str, command: list[str], env: dict[str, str] | None = None):
        log_path = os.path.join(self.workdir, name + ".out")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, env=env,
                                       start_new_session=True)
        self.processes.append(process)
        self.logs.append(log_path)
        return process

    def wait_for(self, ready, what: str):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            for process in self.processes:
                if process.poll() is not None:
                    raise RuntimeError(f"{process.args[0]} exited with {process.returncode} "
                                       f"before {what} was ready")
            if ready():
                return
            time.sleep(0.05)
        raise RuntimeError(f"{what} was not ready after {START_SECONDS} s")

    def stop(self):
        for process in reversed(self.processes):
            # Prefork children (fcgiwrap's) outlive their parent: note them
            # first, then stop each by its PID.
            helpers = descendants(process.pid)
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(STOP_SECONDS)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(STOP_SECONDS)
            for pid in helpers:
                stop_pid(pid)

    def log_text(self) -> str:
        parts = []
        for path in self.logs + self.extra_logs():
            if os.path.exists(path):
                with open(path, "rb") as log:
                    parts.append(f"--- {path}\n" + log.read()[-4000:].decode("utf-8", "replace"))
        return "\n".join(parts)

    def extra_logs(self) -> list[str]:
        return []


def descendants(pid: int) -> list[int]:
    """Every live descendant of pid, children before grandchildren."""
    found, queue = [], [pid]
    while queue:
        parent = queue.pop(0)
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as children:
                kids = [int(kid) for kid in children.read().split()]
        except OSError:
            kids = []
        found += kids
        queue += kids
    return found


def stop_pid(pid: int):
    """SIGTERM, then SIGKILL after STOP_SECONDS; pid is not our child, so
    its end is seen by polling."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + STOP_SECONDS
        while time.monotonic() < deadline:
            if not is_running(pid):
                return
            time.sleep(0.05)


def is_running(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # A zombie has ended; only its parent's reaping is left.
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def accepts(port: int) -> bool:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def guestbook_env(workdir: str) -> dict[str, str]:
    guestbook = os.path.join(workdir, "guestbook")
    os.makedirs(guestbook, exist_ok=True)
    return dict(os.environ, VELQUARIN_GUESTBOOK_DIR=guestbook)


def copy_programs(programs: list[str], cgi_bin: str):
    """Copies each program under its file name into cgi_bin (their
    run paths are absolute, so copies find the library)."""
    os.makedirs(cgi_bin, exist_ok=True)
    for program in programs:
        shutil.copy2(program, cgi_bin)


class Lighttpd(Server):
    """lighttpd with mod_cgi, through the runner that scripts/serve.sh uses."""

    def start(self, port: int, source_dir: str, programs: list[str]):
        # The runner serves <dir>/examples/*.cgi.
        served = os.path.join(self.workdir, "served")
        copy_programs(programs, os.path.join(served, "examples"))
        runner = os.path.join(source_dir, "scripts", "lighttpd-run.sh")
        env = guestbook_env(self.workdir)
        env["TMPDIR"] = self.workdir
        self.spawn("lighttpd", ["bash", runner, str(port), served], env)
        self.wait_for(lambda: accepts(port), "lighttpd")


class Busybox(Server):
    """busybox httpd, which runs CGI programs from <home>/cgi-bin/."""

    def start(self, port: int, source_dir: str, programs: list[str]):
        home = os.path.join(self.workdir, "www")
        copy_programs(programs, os.path.join(home, "cgi-bin"))
        config = os.path.join(self.workdir, "httpd.conf")
        with open(config, "w") as conf:
            conf.write("# no rules: everything under the home directory is public\n")
        self.spawn("busybox", ["busybox", "httpd", "-f", "-vv", "-p", f"127.0.0.1:{port}",
                               "-h", home, "-c", config], guestbook_env(self.workdir))
        self.wait_for(lambda: accepts(port), "busybox httpd")


NGINX_CONF = """\
daemon off;
master_process off;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log info;
events {{ worker_connections 512; }}
http {{
  access_log off;
  client_body_temp_path {work}/nginx-temp/body;
  fastcgi_temp_path {work}/nginx-temp/fastcgi;
  proxy_temp_path {work}/nginx-temp/proxy;
  uwsgi_temp_path {work}/nginx-temp/uwsgi;
  scgi_temp_path {work}/nginx-temp/scgi;
  # Larger than any body the table sends, so the programs judge them.
  client_max_body_size 1m;
  server {{
    listen 127.0.0.1:{port};
    location ~ ^/cgi-bin/(?<program>[a-z]+\\.cgi)$ {{
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME {cgi_bin}/$program;
      fastcgi_param VELQUARIN_GUESTBOOK_DIR {guestbook};
      fastcgi_pass unix:{socket};
    }}
  }}
}}
"""


class NginxFcgiwrap(Server):
    """nginx handing /cgi-bin/ to fcgiwrap over a private Unix socket."""

    def start(self, port: int, source_dir: str, programs: list[str]):
        work = self.workdir
        cgi_bin = os.path.join(work, "cgi-bin")
        copy_programs(programs, cgi_bin)
        fcgi_socket = os.path.join(work, "fcgiwrap.sock")
        env = guestbook_env(work)
        os.makedirs(os.path.join(work, "nginx-temp"), exist_ok=True)
        config = os.path.join(work, "nginx.conf")
        with open(config, "w") as conf:
            conf.write(NGINX_CONF.format(work=work, port=port, socket=fcgi_socket,
                                         cgi_bin=cgi_bin,
                                         guestbook=env["VELQUARIN_GUESTBOOK_DIR"]))

        self.spawn("fcgiwrap", ["fcgiwrap", "-c", "4", "-s", "unix:" + fcgi_socket], env)
        self.wait_for(lambda: os.path.exists(fcgi_socket), "fcgiwrap")
        self.spawn("nginx", ["nginx", "-p", work, "-e", os.path.join(work, "nginx-error.log"),
                             "-c", config], env)
        self.wait_for(lambda: accepts(port), "nginx")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "nginx-error.log")]


SERVERS = {"lighttpd": Lighttpd, "busybox": Busybox, "nginx": NginxFcgiwrap}
