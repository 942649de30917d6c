# SPDX-License-Identifier: ISC
"""Starting and stopping the web servers, each on a loopback port with a
private config in a scratch directory. Each serves copies of the given
CGI programs under /cgi-bin/; the CGI part of each config is the
deployment snippet in examples/deploy/ (deploy.py), with the Debian file
it relies on where it relies on one. stock_servers.py starts them from
Debian's own configuration instead."""

from __future__ import annotations

import glob
import os
import pwd
import random
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

import deploy
import login_fixture

START_SECONDS = 15
STOP_SECONDS = 10
# The user a server started as root runs its programs as (Apache refuses
# to run them as root; mini_httpd switches to a user of its own).
SERVER_USER = "www-data"


class CannotRun(Exception):
    """The server cannot run the programs here, through no fault of theirs."""


def free_port() -> int:
    """A port free now, below the kernel's ephemeral range: a port the kernel
    hands out (bind to 0) is released before the server binds it, and any
    connection another test opens meanwhile may take it as its own end."""
    with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as f:
        ephemeral_start = int(f.read().split()[0])
    below = range(1024, max(ephemeral_start, 1025))
    for port in random.sample(below, min(200, len(below))):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise CannotRun("no free port below the ephemeral range")


class Server:
    """Processes started in order, each leading a process group of its own
    that holds its helpers (prefork children, CGI programs), and stopped
    group by group in reverse. A group's ID stays reserved while any member
    lives, so signalling the group never reaches a stranger's process the
    way a PID noted earlier could."""

    # Where a program's standard error goes, in velquarin(7)'s words;
    # stderr_logs() names the files where the test looks for a program's
    # note, or stderr_in_response says it comes back in the answer.
    stderr_goes = ""
    stderr_in_response = False
    # Whether settings of the config (VELQUARIN_LOGIN_DIR) reach a program.
    passes_environment = True

    def __init__(self, workdir: str, source_dir: str, body_limit: int | None = None):
        # The server's own limit on a request body, in bytes, where the
        # server has one to set (body_limits.py); None keeps the table's.
        self.body_limit = body_limit
        self.workdir = workdir
        self.source_dir = source_dir
        self.processes: list[subprocess.Popen] = []
        self.logs: list[str] = []

    def spawn(self, name: str, command: list[str], env: dict[str, str] | None = None,
              stdin=subprocess.DEVNULL):
        log_path = os.path.join(self.workdir, name + ".out")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, stdin=stdin, stdout=log,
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
            stop_group(process)

    def log_text(self) -> str:
        parts = []
        for path in self.logs + self.extra_logs():
            if os.path.exists(path):
                with open(path, "rb") as log:
                    parts.append(f"--- {path}\n" + log.read()[-4000:].decode("utf-8", "replace"))
        return "\n".join(parts)

    def extra_logs(self) -> list[str]:
        return []

    def stderr_logs(self) -> list[str]:
        return self.logs

    def snippet(self, name: str, **places: str) -> str:
        return deploy.snippet(self.source_dir, name, **places)


def group_alive(pgid: int) -> bool:
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def stop_group(leader: subprocess.Popen):
    """SIGTERM to the whole group, then SIGKILL to what is left after
    STOP_SECONDS; returns once the leader is reaped and the group empty."""
    pgid = leader.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + STOP_SECONDS
        try:
            leader.wait(STOP_SECONDS)
        except subprocess.TimeoutExpired:
            continue
        while group_alive(pgid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not group_alive(pgid):
            return


def accepts(port: int) -> bool:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def guestbook_dir(workdir: str) -> str:
    guestbook = os.path.join(workdir, "guestbook")
    os.makedirs(guestbook, exist_ok=True)
    return guestbook


def login_dir(workdir: str) -> str:
    return login_fixture.make_login_dir(workdir)


# The settings the snippets hand the programs, for the servers that take
# them from their own environment.
def programs_env(workdir: str) -> dict[str, str]:
    return dict(os.environ, VELQUARIN_GUESTBOOK_DIR=guestbook_dir(workdir),
                VELQUARIN_LOGIN_DIR=login_dir(workdir))


def copy_programs(programs: list[str], cgi_bin: str):
    """Copies each program under its file name into cgi_bin (their
    run paths are absolute, so copies find the library)."""
    os.makedirs(cgi_bin, exist_ok=True)
    for program in programs:
        shutil.copy2(program, cgi_bin)


def as_root() -> bool:
    return os.geteuid() == 0


def open_to_server_user(workdir: str, readable: list[str], writable: list[str],
                        programs: list[str]):
    """A server started as root runs its programs as SERVER_USER: let that
    user through the scratch directories, read what it serves, write the
    guestbook, and check that it can load the programs' library."""
    if not as_root():
        return
    account = pwd.getpwnam(SERVER_USER)
    # The scratch directory and the run's directory above it are ours.
    for directory in (workdir, os.path.dirname(workdir)):
        os.chmod(directory, os.stat(directory).st_mode | 0o111)
    for directory in readable:
        for root, dirs, files in os.walk(directory):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o755)
    for directory in writable:
        os.chown(directory, account.pw_uid, account.pw_gid)
    for program in programs:
        check = subprocess.run(["setpriv", f"--reuid={account.pw_uid}",
                                f"--regid={account.pw_gid}", "--clear-groups", "ldd", program],
                               capture_output=True, text=True, check=False)
        if check.returncode != 0 or "not found" in check.stdout:
            raise CannotRun(f"{SERVER_USER}, whom the server runs programs as, cannot load "
                            f"what {program} needs: the build directory must be readable by "
                            f"it\n{check.stdout}{check.stderr}")


class Lighttpd(Server):
    """lighttpd with mod_cgi, through the runner that scripts/serve.sh uses."""

    stderr_goes = "lighttpd's own standard error, not server.errorlog"

    def start(self, port: int, programs: list[str]):
        # The runner serves <dir>/examples/*.cgi.
        served = os.path.join(self.workdir, "served")
        copy_programs(programs, os.path.join(served, "examples"))
        runner = os.path.join(self.source_dir, "scripts", "lighttpd-run.sh")
        env = programs_env(self.workdir)
        env["TMPDIR"] = self.workdir
        if self.body_limit is not None:
            env["VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB"] = str(self.body_limit // 1024)
        self.spawn("lighttpd", ["bash", runner, str(port), served], env)
        self.wait_for(lambda: accepts(port), "lighttpd")


class Busybox(Server):
    """busybox httpd, which runs CGI programs from <home>/cgi-bin/."""

    stderr_goes = "busybox httpd's own standard error"

    def start(self, port: int, programs: list[str]):
        home = os.path.join(self.workdir, "www")
        copy_programs(programs, os.path.join(home, "cgi-bin"))
        config = os.path.join(self.workdir, "httpd.conf")
        with open(config, "w") as conf:
            conf.write("# no rules: everything under the home directory is public\n")
        text = self.snippet("busybox-httpd.sh", port=str(port), home=home,
                            guestbook=guestbook_dir(self.workdir),
                            login=login_dir(self.workdir))
        (line,) = [line for line in text.splitlines() if line and not line.startswith("#")]
        words = shlex.split(line)
        env = dict(os.environ)
        while "=" in words[0]:
            name, _, value = words.pop(0).partition("=")
            env[name] = value
        self.spawn("busybox", words + ["-vv", "-c", config], env)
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
  server {{
    listen 127.0.0.1:{port};
{snippet}
  }}
}}
"""


class NginxFcgiwrap(Server):
    """nginx handing /cgi-bin/ to fcgiwrap over a private Unix socket."""

    stderr_goes = "fcgiwrap keeps it on its own standard error"

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        cgi_bin = os.path.join(work, "cgi-bin")
        copy_programs(programs, cgi_bin)
        fcgi_socket = os.path.join(work, "fcgiwrap.sock")
        os.makedirs(os.path.join(work, "nginx-temp"), exist_ok=True)
        snippet = self.snippet("nginx.conf", cgi_bin=cgi_bin, socket=fcgi_socket,
                               guestbook=guestbook_dir(work), login=login_dir(work))
        if self.body_limit is not None:
            # The snippet's own client_max_body_size is the one that counts.
            snippet, found = re.subn(r"client_max_body_size [^;]*;",
                                     f"client_max_body_size {self.body_limit};", snippet)
            if found != 1:
                raise RuntimeError("nginx.conf no longer sets client_max_body_size")
        config = os.path.join(work, "nginx.conf")
        # The snippet includes fastcgi_params from beside the config.
        shutil.copy("/etc/nginx/fastcgi_params", work)
        with open(config, "w") as conf:
            conf.write(NGINX_CONF.format(work=work, port=port, snippet=snippet))

        self.spawn("fcgiwrap", ["fcgiwrap", "-c", "4", "-s", "unix:" + fcgi_socket])
        self.wait_for(lambda: os.path.exists(fcgi_socket), "fcgiwrap")
        self.spawn("nginx", ["nginx", "-p", work, "-e", os.path.join(work, "nginx-error.log"),
                             "-c", config])
        self.wait_for(lambda: accepts(port), "nginx")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "nginx-error.log")]

    def stderr_logs(self) -> list[str]:
        return [log for log in self.logs if log.endswith("fcgiwrap.out")]


APACHE_CONF = """\
# A private server: nothing of /etc/apache2 is read.
ServerRoot {work}
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
PidFile {work}/httpd.pid
ErrorLog {work}/error.log
LogLevel info
DefaultRuntimeDir {work}
Mutex file:{work} default
{user}
LoadModule {mpm}_module /usr/lib/apache2/modules/mod_{mpm}.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule env_module /usr/lib/apache2/modules/mod_env.so
LoadModule {cgi}_module /usr/lib/apache2/modules/mod_{cgi}.so
{cgi_extra}
DocumentRoot {work}/htdocs
{limit}
# Debian's serve-cgi-bin.conf, which maps /cgi-bin/, then the snippet.
{serve_cgi_bin}
{snippet}
"""


class Apache(Server):
    """Debian's apache2 binary with a config of its own, in the foreground."""

    mpm = cgi = ""
    stderr_goes = "Apache's ErrorLog"

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        cgi_bin = os.path.join(work, "cgi-bin")
        copy_programs(programs, cgi_bin)
        os.makedirs(os.path.join(work, "htdocs"), exist_ok=True)
        guestbook = guestbook_dir(work)
        login = login_dir(work)
        open_to_server_user(work, [cgi_bin, login], [guestbook, os.path.join(login, "sessions")],
                            [os.path.join(cgi_bin, p) for p in os.listdir(cgi_bin)])
        snippet = self.snippet("apache.conf", cgi_bin=cgi_bin, guestbook=guestbook, login=login)
        with open("/etc/apache2/conf-available/serve-cgi-bin.conf", encoding="utf-8") as debian:
            serve_cgi_bin = debian.read().replace(deploy.PLACES["cgi_bin"], cgi_bin)
        cgi_extra = f"ScriptSock {work}/cgid.sock" if self.cgi == "cgid" else ""
        user = f"User {SERVER_USER}\nGroup {SERVER_USER}" if as_root() else ""
        config = os.path.join(work, "httpd.conf")
        with open(config, "w") as conf:
            conf.write(APACHE_CONF.format(work=work, port=port, mpm=self.mpm, cgi=self.cgi,
                                          cgi_extra=cgi_extra, user=user, snippet=snippet,
                                          serve_cgi_bin=serve_cgi_bin,
                                          limit=(f"LimitRequestBody {self.body_limit}"
                                                 if self.body_limit is not None else "")))
        # -DFOREGROUND: the parent stays in front, its children in its group.
        self.spawn("apache2", ["/usr/sbin/apache2", "-f", config, "-DFOREGROUND"])
        self.wait_for(lambda: accepts(port), f"apache2 ({self.mpm}, mod_{self.cgi})")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "error.log")]

    def stderr_logs(self) -> list[str]:
        return self.extra_logs()


class ApachePreforkCgi(Apache):
    """mod_cgi under the prefork MPM: each child forks the program itself."""

    mpm, cgi = "mpm_prefork", "cgi"


class ApacheEventCgid(Apache):
    """mod_cgid under the event MPM: a separate daemon forks the programs
    and hands their output back over a Unix socket."""

    mpm, cgi = "mpm_event", "cgid"


MINI_HTTPD_CONF = """\
{snippet}
host=127.0.0.1
logfile={work}/access.log
pidfile={work}/mini_httpd.pid
nochroot
{user}
"""


class MiniHttpd(Server):
    """mini_httpd, in the foreground (-D), from a config file of its own."""

    stderr_goes = "comes back in the answer, mixed into its standard output"
    stderr_in_response = True
    passes_environment = False

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        root = os.path.join(work, "www")
        cgi_bin = os.path.join(root, "cgi-bin")
        copy_programs(programs, cgi_bin)
        guestbook = guestbook_dir(work)
        open_to_server_user(work, [root], [guestbook], [os.path.join(cgi_bin, p) for p in
                                                        os.listdir(cgi_bin)])
        snippet = self.snippet("mini-httpd.conf", port=str(port), root=root)
        config = os.path.join(work, "mini-httpd.conf")
        with open(config, "w") as conf:
            conf.write(MINI_HTTPD_CONF.format(
                snippet=snippet, work=work, user=f"user={SERVER_USER}" if as_root() else ""))
        self.spawn("mini_httpd", ["mini_httpd", "-D", "-C", config], programs_env(work))
        self.wait_for(lambda: accepts(port), "mini_httpd")


# ---- The same programs as resident FastCGI responders -------------------------

def program_names(programs: list[str]) -> list[str]:
    return [os.path.basename(program)[:-len(".cgi")] for program in programs]


def per_program(text: str, names: list[str]) -> str:
    """A snippet written for form.cgi, its lines about form repeated for
    every program."""
    out = []
    lines = text.splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        if "form" not in line:
            out.append(line)
            index += 1
            continue
        # A block that names form.cgi runs to the line that closes it.
        block = [line]
        if line.rstrip().endswith("(("):
            while not lines[index].strip().startswith(")) )"):
                index += 1
                block.append(lines[index])
        index += 1
        for name in names:
            # The program's name only, never "form" inside a path.
            out.extend(re.sub(r"(?<![\w-])form(?=[./])", name, part) for part in block)
    return "\n".join(out) + "\n"


class FastCgi(Server):
    """A server in front of the programs as FastCGI responders. cgi_twin
    names the server whose CGI answers these must equal byte for byte."""

    cgi_twin = ""

    def responders(self, programs: list[str], how: str, run: str) -> dict[str, str]:
        """Starts each program as a responder; returns its address by name.
        how: "variable" (VELQUARIN_FCGI_LISTEN), "spawn-unix" or
        "spawn-tcp" (spawn-fcgi, the socket on fd 0), "activation"
        (LISTEN_FDS)."""
        os.makedirs(run, exist_ok=True)
        addresses = {}
        env = programs_env(self.workdir)
        for program in programs:
            name = os.path.basename(program)[:-len(".cgi")]
            sock = os.path.join(run, name + ".sock")
            if how == "variable":
                self.spawn(name, [program], dict(env, VELQUARIN_FCGI_LISTEN="unix:" + sock))
                addresses[name] = sock
            elif how == "spawn-unix":
                self.spawn(name, ["spawn-fcgi", "-s", sock, "-M", "0666", "-n", "--", program],
                           env)
                addresses[name] = sock
            elif how == "spawn-tcp":
                port = free_port()
                self.spawn(name, ["spawn-fcgi", "-a", "127.0.0.1", "-p", str(port), "-n", "--",
                                  program], env)
                addresses[name] = f"127.0.0.1:{port}"
            else:
                self.spawn(name, [sys.executable,
                                  os.path.join(os.path.dirname(__file__), "socket_activate.py"),
                                  sock, program], env)
                addresses[name] = sock
        for name, address in addresses.items():
            if address.startswith("/"):
                self.wait_for(lambda path=address: os.path.exists(path), f"{name}'s socket")
            else:
                port = int(address.rpartition(":")[2])
                self.wait_for(lambda p=port: accepts(p), f"{name} on {address}")
        return addresses

    def stderr_logs(self) -> list[str]:
        return self.extra_logs()


NGINX_FASTCGI_CONF = NGINX_CONF.replace("  server {{", "{http_extra}\n  server {{")


class NginxFastCgi(FastCgi):
    """nginx with fastcgi_pass to each program's own socket."""

    cgi_twin = "nginx"
    stderr_goes = "nginx's error_log, as FastCGI STDERR records"
    how = "variable"

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        addresses = self.responders(programs, self.how, os.path.join(work, "run"))
        os.makedirs(os.path.join(work, "nginx-temp"), exist_ok=True)
        snippet = self.snippet("nginx-fastcgi.conf", guestbook=guestbook_dir(work),
                               login=login_dir(work))
        http_extra = ""
        if self.how == "spawn-tcp":
            routes = "".join(f"    {name} {address};\n" for name, address in addresses.items())
            http_extra = f"  map $program $velquarin_backend {{\n{routes}  }}"
            snippet = snippet.replace("unix:/run/velquarin/$program.sock", "$velquarin_backend")
        else:
            snippet = snippet.replace("/run/velquarin", os.path.join(work, "run"))
        config = os.path.join(work, "nginx.conf")
        with open(config, "w") as conf:
            conf.write(NGINX_FASTCGI_CONF.format(work=work, port=port, snippet=snippet,
                                                 http_extra=http_extra))
        self.spawn("nginx", ["nginx", "-p", work, "-e", os.path.join(work, "nginx-error.log"),
                             "-c", config])
        self.wait_for(lambda: accepts(port), "nginx")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "nginx-error.log")]


class NginxFastCgiTcp(NginxFastCgi):
    """nginx to responders that spawn-fcgi started on loopback ports."""

    how = "spawn-tcp"


LIGHTTPD_FASTCGI_CONF = """\
server.document-root = "{work}/htdocs"
server.bind = "127.0.0.1"
server.port = {port}
server.errorlog = "{work}/lighttpd-error.log"
server.modules = ( "mod_alias" )
{modules}
{snippet}
"""
LIGHTTPD_AVAILABLE = "/etc/lighttpd/conf-available"


def lighttpd_modules(snippet: str) -> str:
    """Debian's module files that the snippet's "depends:" line names, as
    lighty-enable-mod would enable them."""
    match = re.search(r"^# -\*- depends: (.*) -\*-$", snippet, re.MULTILINE)
    text = []
    for module in (match.group(1).replace(",", " ").split() if match else []):
        found = sorted(glob.glob(os.path.join(LIGHTTPD_AVAILABLE, f"[0-9][0-9]-{module}.conf")))
        if not found:
            raise CannotRun(f"{LIGHTTPD_AVAILABLE} has no {module} module")
        with open(found[0], encoding="utf-8") as conf:
            text.append(conf.read())
    return "\n".join(text)


class LighttpdFastCgi(FastCgi):
    """lighttpd's mod_fastcgi starting the programs itself (bin-path)."""

    cgi_twin = "lighttpd"
    stderr_goes = "lighttpd's server.errorlog, as FastCGI STDERR records"
    spawns = True

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        run = os.path.join(work, "run")
        os.makedirs(os.path.join(work, "htdocs"), exist_ok=True)
        cgi_bin = os.path.join(work, "cgi-bin")
        copy_programs(programs, cgi_bin)
        names = program_names(programs)
        if not self.spawns:
            self.responders([os.path.join(cgi_bin, name + ".cgi") for name in names],
                            "activation", run)
        os.makedirs(run, exist_ok=True)
        snippet = self.snippet("lighttpd-fastcgi.conf", cgi_bin=cgi_bin,
                               guestbook=guestbook_dir(work), login=login_dir(work))
        snippet = snippet.replace("/run/velquarin", run)
        if not self.spawns:
            snippet = "\n".join(line for line in snippet.splitlines() if "bin-path" not in line)
        config = os.path.join(work, "lighttpd.conf")
        with open(config, "w") as conf:
            conf.write(LIGHTTPD_FASTCGI_CONF.format(work=work, port=port,
                                                    modules=lighttpd_modules(snippet),
                                                    snippet=per_program(snippet, names)))
        self.spawn("lighttpd", ["lighttpd", "-D", "-f", config], programs_env(work))
        self.wait_for(lambda: accepts(port), "lighttpd")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "lighttpd-error.log")]


class LighttpdFastCgiSocket(LighttpdFastCgi):
    """lighttpd's mod_fastcgi to sockets handed to the programs by socket
    activation (LISTEN_FDS)."""

    spawns = False


APACHE_FASTCGI_CONF = """\
ServerRoot {work}
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
PidFile {work}/httpd.pid
ErrorLog {work}/error.log
LogLevel info
DefaultRuntimeDir {work}
Mutex file:{work} default
{user}
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule env_module /usr/lib/apache2/modules/mod_env.so
LoadModule proxy_module /usr/lib/apache2/modules/mod_proxy.so
LoadModule proxy_fcgi_module /usr/lib/apache2/modules/mod_proxy_fcgi.so
DocumentRoot {work}/htdocs
{snippet}
"""


class ApacheFastCgi(FastCgi):
    """Apache's mod_proxy_fcgi to responders that spawn-fcgi started."""

    cgi_twin = "apache-cgi"
    stderr_goes = "Apache's ErrorLog, as FastCGI STDERR records"

    def start(self, port: int, programs: list[str]):
        work = self.workdir
        run = os.path.join(work, "run")
        os.makedirs(os.path.join(work, "htdocs"), exist_ok=True)
        self.responders(programs, "spawn-unix", run)
        snippet = self.snippet("apache-fastcgi.conf", guestbook=guestbook_dir(work),
                               login=login_dir(work))
        snippet = per_program(snippet.replace("/run/velquarin", run), program_names(programs))
        user = f"User {SERVER_USER}\nGroup {SERVER_USER}" if as_root() else ""
        if as_root():
            os.chmod(work, 0o755)
            os.chmod(run, 0o755)
        config = os.path.join(work, "httpd.conf")
        with open(config, "w") as conf:
            conf.write(APACHE_FASTCGI_CONF.format(work=work, port=port, user=user,
                                                  snippet=snippet))
        self.spawn("apache2", ["/usr/sbin/apache2", "-f", config, "-DFOREGROUND"])
        self.wait_for(lambda: accepts(port), "apache2 (mod_proxy_fcgi)")

    def extra_logs(self) -> list[str]:
        return [os.path.join(self.workdir, "error.log")]


SERVERS = {
    "lighttpd": Lighttpd,
    "busybox": Busybox,
    "nginx": NginxFcgiwrap,
    "apache-cgi": ApachePreforkCgi,
    "apache-cgid": ApacheEventCgid,
    "mini-httpd": MiniHttpd,
    "nginx-fastcgi": NginxFastCgi,
    "nginx-fastcgi-tcp": NginxFastCgiTcp,
    "lighttpd-fastcgi": LighttpdFastCgi,
    "lighttpd-fastcgi-socket": LighttpdFastCgiSocket,
    "apache-fastcgi": ApacheFastCgi,
}
