# SPDX-License-Identifier: ISC
"""The servers as Debian installs them, deployed as velquarin(7) says.

Each copies the package's own configuration tree (/etc/lighttpd,
/etc/apache2, /etc/nginx, /etc/mini-httpd.conf) into a scratch root,
drops the snippet of examples/deploy/ where the text says, enables it with
Debian's own command (lighty-enable-mod, a2enmod, a2enconf; for nginx, the
include line in the default site), runs the server's own configuration
check and starts it from that tree.

What the copy changes so that it runs in the scratch root, and nothing
else: every absolute path the server writes or serves from (logs, PID
file, run and lock directories, temporary files, the document root,
/usr/lib/cgi-bin, the guestbook's directory, fcgiwrap's socket) is moved
below the root; the listening port becomes a free loopback port (lighttpd
loses its extra [::] socket, nginx its [::] listen line); Debian's
enabling commands run with their configuration directory pointed at the
copy. Started as a user other than root, the lines that switch users are
left out. A conffile changed on this machine is not Debian's: the test is
skipped, naming it.

A warning the server's check prints for the copy before anything is
deployed is Debian's own (Apache's AH00558 where the machine's name does
not resolve): it is shown, not counted. Any other line at start fails.
"""

from __future__ import annotations

import os
import pwd
import re
import shutil
import socket
import subprocess

import login_fixture
from servers import (SERVER_USER, CannotRun, Server, accepts, as_root, guestbook_dir,
                     open_to_server_user)

CHECK_SECONDS = 60


def modified_conffiles(prefix: str) -> list[str]:
    """The conffiles below prefix whose contents differ from the package's."""
    listing = subprocess.run(["dpkg-query", "-W", "-f=${Conffiles}\n"], capture_output=True,
                             text=True, check=False).stdout
    changed = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or not fields[0].startswith(prefix) or "obsolete" in fields[2:]:
            continue
        path, digest = fields[0], fields[1]
        if not os.path.exists(path):
            continue
        have = subprocess.run(["md5sum", path], capture_output=True, text=True,
                              check=False).stdout.split()
        if not have or have[0] != digest:
            changed.append(path)
    return changed


def copy_tree(source: str, root: str) -> str:
    """Copies the package's configuration (a directory or one file) to
    the same place below root, after checking that it is Debian's."""
    if not os.path.exists(source):
        raise CannotRun(f"{source} is missing: the server's package is not installed")
    changed = modified_conffiles(source)
    if changed:
        raise CannotRun("these files differ from the package's, so the configuration is not "
                        "Debian's: " + " ".join(changed))
    target = root + source
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.isdir(source):
        shutil.copytree(source, target, symlinks=True)
        # Debian's enabling links may be absolute (nginx's sites-enabled/
        # default): they must lead into the copy, never back to /etc.
        for directory, dirs, names in os.walk(target):
            for name in dirs + names:
                link = os.path.join(directory, name)
                if os.path.islink(link) and os.readlink(link).startswith(source + "/"):
                    destination = root + os.readlink(link)
                    os.unlink(link)
                    os.symlink(destination, link)
    else:
        shutil.copy2(source, target)
    return target


def text_files(path: str) -> list[str]:
    if os.path.isfile(path):
        return [path]
    found = []
    for directory, _, names in os.walk(path):
        found += [os.path.join(directory, name) for name in names
                  if not os.path.islink(os.path.join(directory, name))]
    return found


def rewrite(path: str, edits: list[tuple[str, str]], root: str, places: tuple[str, ...]):
    """Moves each of places below root in every file of path, then applies
    the regular-expression edits (pattern, replacement) line by line."""
    moved = re.compile("(?<![\\w/.-])(" + "|".join(re.escape(p) for p in
                                                  sorted(places, key=len, reverse=True)) + ")")
    for name in text_files(path):
        with open(name, encoding="utf-8", errors="surrogateescape") as file:
            text = file.read()
        new = moved.sub(lambda match: root + match.group(1), text)
        for pattern, replacement in edits:
            new = re.sub(pattern, replacement, new, flags=re.MULTILINE)
        if new != text:
            with open(name, "w", encoding="utf-8", errors="surrogateescape") as file:
                file.write(new)


def make_dirs(root: str, *paths: str, writable_by_server: bool = False):
    for path in paths:
        os.makedirs(root + path, exist_ok=True)
        if writable_by_server and as_root():
            account = pwd.getpwnam(SERVER_USER)
            os.chown(root + path, account.pw_uid, account.pw_gid)


def run_check(command: list[str], env: dict[str, str] | None = None) -> str:
    """The server's own configuration check; its whole output, which must
    hold no warning."""
    done = subprocess.run(command, capture_output=True, text=True, env=env,
                          timeout=CHECK_SECONDS, check=False)
    output = done.stdout + done.stderr
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({done.returncode}):\n{output}")
    return output


def open_root(workdir: str, root: str, cgi_bin: str, writable: list[str], programs: list[str]):
    """Lets the server's user through the root to what it serves, as a
    server started as root runs its programs as that user."""
    if as_root():
        for directory, dirs, _ in os.walk(root):
            os.chmod(directory, os.stat(directory).st_mode | 0o755)
    open_to_server_user(workdir, [cgi_bin], writable, programs)


class StockServer(Server):
    """A server started from its package's configuration in a scratch root.
    start_output holds what its check and its start printed; start_log the
    error log it writes."""

    def __init__(self, workdir: str, source_dir: str):
        super().__init__(workdir, source_dir)
        self.root = os.path.join(workdir, "root")
        self.check_output = ""
        self.debian_own: set[str] = set()
        os.makedirs(self.root, exist_ok=True)

    def pristine_check(self, command: list[str], env: dict[str, str] | None = None):
        """The check on the copy as Debian ships it: what it prints is not
        the deployment's doing."""
        self.debian_own = {line.strip() for line in run_check(command, env).splitlines()}

    def drop_snippet(self, name: str, destination: str) -> str:
        target = self.root + destination
        with open(target, "w", encoding="utf-8") as file:
            file.write(self.snippet(name))
        return target

    def cgi_bin(self, programs: list[str]) -> str:
        cgi_bin = self.root + "/usr/lib/cgi-bin"
        os.makedirs(cgi_bin, exist_ok=True)
        for program in programs:
            shutil.copy2(program, cgi_bin)
        guestbook = self.root + "/var/lib/velquarin-guestbook"
        os.makedirs(guestbook, exist_ok=True)
        # The login's directory as velquarin(7) makes it: its credentials,
        # and sessions/ that the server's user writes.
        login = login_fixture.write_login_dir(self.root + "/var/lib/velquarin-login")
        open_root(self.workdir, self.root, cgi_bin, [guestbook, os.path.join(login, "sessions")],
                  [os.path.join(cgi_bin, os.path.basename(p)) for p in programs])
        return cgi_bin

    def start_warnings(self) -> list[str]:
        """Warnings in the check's output and in the error log at start."""
        lines = self.check_output.splitlines()
        for path in self.error_logs():
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as log:
                    lines += log.read().splitlines()
        found, shown = [], set()
        for line in lines:
            if not line.strip() or self.benign(line):
                continue
            if line.strip() in self.debian_own:
                if line.strip() not in shown:
                    print(f"{type(self).__name__}: Debian's own configuration says: "
                          f"{line.strip()}")
                    shown.add(line.strip())
                continue
            found.append(line)
        return found

    def error_logs(self) -> list[str]:
        return self.logs

    def benign(self, line: str) -> bool:
        return False

    def extra_logs(self) -> list[str]:
        return [path for path in self.error_logs() if path not in self.logs]


class StockLighttpd(StockServer):
    """Debian's /etc/lighttpd with 50-velquarin.conf, enabled by
    lighty-enable-mod, which also enables Debian's cgi and setenv."""

    stderr_goes = "lighttpd's own standard error, not server.errorlog"

    def start(self, port: int, programs: list[str]):
        root = self.root
        etc = copy_tree("/etc/lighttpd", root)
        self.cgi_bin(programs)
        self.drop_snippet("lighttpd.conf", "/etc/lighttpd/conf-available/50-velquarin.conf")
        edits = [(r"^server\.port\s*=.*$", f"server.port = {port}\nserver.bind = \"127.0.0.1\""),
                 (r'^include_shell "/usr/share/lighttpd/use-ipv6\.pl.*$', "")]
        if not as_root():
            edits.append((r"^server\.(username|groupname)\s*=.*$", ""))
        rewrite(etc, edits, root, ("/etc/lighttpd", "/var/log/lighttpd", "/var/cache/lighttpd",
                                   "/run/lighttpd.pid", "/var/www/html", "/usr/lib/cgi-bin",
                                   "/var/lib/velquarin-guestbook", "/var/lib/velquarin-login"))
        make_dirs(root, "/var/log/lighttpd", "/var/cache/lighttpd/uploads", "/run",
                  "/var/www/html", writable_by_server=True)
        config = os.path.join(etc, "lighttpd.conf")
        self.pristine_check(["lighttpd", "-tt", "-f", config])
        # Debian's command, its configuration directory pointed at the copy.
        enable = os.path.join(self.workdir, "lighty-enable-mod")
        with open("/usr/sbin/lighty-enable-mod", encoding="utf-8") as source:
            script = source.read().replace('"/etc/lighttpd/"', f'"{etc}/"')
        with open(enable, "w", encoding="utf-8") as target:
            target.write(script)
        enabled = subprocess.run(["perl", enable, "velquarin"], capture_output=True, text=True,
                                 timeout=CHECK_SECONDS, check=False)
        if enabled.returncode != 0:
            raise RuntimeError(f"lighty-enable-mod velquarin: {enabled.stdout}{enabled.stderr}")
        self.check_output = run_check(["lighttpd", "-tt", "-f", config])
        self.spawn("lighttpd", ["lighttpd", "-D", "-f", config])
        self.wait_for(lambda: accepts(port), "lighttpd")

    def error_logs(self) -> list[str]:
        return self.logs + [self.root + "/var/log/lighttpd/error.log"]

    def benign(self, line: str) -> bool:
        return "server started" in line


class StockApache(StockServer):
    """Debian's /etc/apache2 with velquarin.conf, enabled by a2enconf, and
    mod_cgid (a2enmod cgid) or mod_cgi under prefork."""

    enable: tuple[tuple[str, ...], ...] = ()
    stderr_goes = "Apache's ErrorLog"

    def start(self, port: int, programs: list[str]):
        root = self.root
        etc = copy_tree("/etc/apache2", root)
        self.cgi_bin(programs)
        self.drop_snippet("apache.conf", "/etc/apache2/conf-available/velquarin.conf")
        edits = [(r"^Listen 80$", f"Listen 127.0.0.1:{port}"),
                 (r"^<VirtualHost \*:80>$", f"<VirtualHost *:{port}>")]
        if not as_root():
            edits.append((r"^(User|Group) \$\{APACHE_RUN_(USER|GROUP)\}$", ""))
        rewrite(etc, edits, root, ("/etc/apache2", "/var/run/apache2", "/var/lock/apache2",
                                   "/var/log/apache2", "/var/www", "/usr/lib/cgi-bin",
                                   "/var/lib/velquarin-guestbook", "/var/lib/velquarin-login"))
        make_dirs(root, "/var/run/apache2", "/var/lock/apache2", "/var/log/apache2",
                  "/var/www/html")
        env = dict(os.environ, APACHE_CONFDIR=etc)
        self.pristine_check(["apache2ctl", "configtest"], env)
        for command in self.enable:
            done = subprocess.run(list(command), capture_output=True, text=True, env=env,
                                  timeout=CHECK_SECONDS, check=False)
            if done.returncode != 0:
                raise RuntimeError(f"{' '.join(command)}: {done.stdout}{done.stderr}")
        self.check_output = run_check(["apache2ctl", "configtest"], env)
        # apache2ctl's own way to the binary, in the foreground.
        self.spawn("apache2", ["apache2ctl", "-DFOREGROUND"], env)
        self.wait_for(lambda: accepts(port), "apache2")

    def error_logs(self) -> list[str]:
        return self.logs + [self.root + "/var/log/apache2/error.log"]

    def stderr_logs(self) -> list[str]:
        return [self.root + "/var/log/apache2/error.log"]

    def benign(self, line: str) -> bool:
        # "Syntax OK", and the notices of a start: the MPM resuming, the
        # command line, mod_cgid's daemon.
        return line.strip() == "Syntax OK" or re.search(r"\[[a-z_]+:notice\]", line) is not None


class StockApacheCgid(StockApache):
    enable = (("a2enconf", "velquarin"), ("a2enmod", "cgid"))


class StockApacheCgi(StockApache):
    enable = (("a2enconf", "velquarin"), ("a2dismod", "mpm_event"),
              ("a2enmod", "mpm_prefork", "cgi"))


class StockNginx(StockServer):
    """Debian's /etc/nginx with snippets/velquarin.conf included in the
    default site, and fcgiwrap run as Debian's fcgiwrap.socket and
    fcgiwrap.service run it: on /run/fcgiwrap.socket, as www-data, with
    their DAEMON_OPTS=-f, which sends a program's standard error to nginx."""

    stderr_goes = "nginx's error_log"

    def start(self, port: int, programs: list[str]):
        root = self.root
        etc = copy_tree("/etc/nginx", root)
        self.cgi_bin(programs)
        self.drop_snippet("nginx.conf", "/etc/nginx/snippets/velquarin.conf")
        site = os.path.join(etc, "sites-available", "default")
        with open(site, encoding="utf-8") as file:
            text = file.read()
        # The line velquarin(7) says to add, after the site's server_name.
        text, count = re.subn(r"^(\s*)server_name _;$", r"\g<0>\n\1include snippets/velquarin.conf;",
                              text, count=1, flags=re.MULTILINE)
        if count != 1:
            raise RuntimeError(f"{site} has no 'server_name _;' line to add the include after")
        with open(site, "w", encoding="utf-8") as file:
            file.write(text)
        temp = "\n".join(f"\t{kind}_temp_path {root}/var/lib/nginx/{kind.split('_')[0]};"
                         for kind in ("client_body", "fastcgi", "proxy", "uwsgi", "scgi"))
        edits = [(r"^(\s*)listen 80 default_server;$", f"\\1listen 127.0.0.1:{port} default_server;"),
                 (r"^\s*listen \[::\]:80 default_server;$", ""),
                 (r"^http \{$", "http {\n" + temp)]
        if not as_root():
            edits.append((r"^user www-data;$", ""))
        rewrite(etc, edits, root, ("/etc/nginx", "/var/log/nginx", "/run/nginx.pid",
                                   "/var/www/html", "/usr/lib/cgi-bin", "/run/fcgiwrap.socket",
                                   "/var/lib/velquarin-guestbook", "/var/lib/velquarin-login"))
        make_dirs(root, "/var/log/nginx", "/run", "/var/www/html")
        for kind in ("client", "fastcgi", "proxy", "uwsgi", "scgi"):
            make_dirs(root, f"/var/lib/nginx/{kind}", writable_by_server=True)

        self.start_fcgiwrap(root + "/run/fcgiwrap.socket")
        config = os.path.join(etc, "nginx.conf")
        error_log = root + "/var/log/nginx/error.log"
        self.debian_own = self.nginx_pristine(site, config, error_log)
        self.check_output = run_check(["nginx", "-t", "-c", config, "-e", error_log])
        self.spawn("nginx", ["nginx", "-c", config, "-e", error_log, "-g", "daemon off;"])
        self.wait_for(lambda: accepts(port), "nginx")

    def start_fcgiwrap(self, socket_path: str):
        unit = {}
        for name in ("fcgiwrap.socket", "fcgiwrap.service"):
            path = os.path.join("/lib/systemd/system", name)
            with open(path, encoding="utf-8") as file:
                for line in file:
                    key, _, value = line.strip().partition("=")
                    if value:
                        unit[key] = value
        if unit.get("ListenStream") != "/run/fcgiwrap.socket":
            raise RuntimeError(f"fcgiwrap.socket listens on {unit.get('ListenStream')!r}, "
                               "not the /run/fcgiwrap.socket the snippet names")
        options = unit.get("Environment", "").removeprefix("DAEMON_OPTS=").split()
        command = ["fcgiwrap", *options]
        if as_root():
            account = pwd.getpwnam(unit.get("User", SERVER_USER))
            command = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}",
                       "--clear-groups", *command]
        # As systemd does for fcgiwrap.socket: the socket is made here,
        # owned and moded as the unit says, and handed over as fd 0.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(socket_path)
        if as_root():
            owner = pwd.getpwnam(unit.get("SocketUser", SERVER_USER))
            os.chown(socket_path, owner.pw_uid, owner.pw_gid)
        os.chmod(socket_path, int(unit.get("SocketMode", "0660"), 8))
        listener.listen(64)
        with listener:
            self.spawn("fcgiwrap", command, stdin=listener.fileno())

    def nginx_pristine(self, site: str, config: str, error_log: str) -> set[str]:
        """nginx -t with the include line taken out again."""
        with open(site, encoding="utf-8") as file:
            text = file.read()
        pristine = text.replace("\n\tinclude snippets/velquarin.conf;", "")
        with open(site, "w", encoding="utf-8") as file:
            file.write(pristine)
        try:
            return {line.strip() for line in
                    run_check(["nginx", "-t", "-c", config, "-e", error_log]).splitlines()}
        finally:
            with open(site, "w", encoding="utf-8") as file:
                file.write(text)

    def error_logs(self) -> list[str]:
        return self.logs + [self.root + "/var/log/nginx/error.log"]

    def stderr_logs(self) -> list[str]:
        return [self.root + "/var/log/nginx/error.log"]

    def benign(self, line: str) -> bool:
        # nginx -t's two lines of success, and the notices of a start.
        return (re.search(r"\[notice\]", line) is not None
                or "the configuration file" in line and ("syntax is ok" in line
                                                          or "test is successful" in line))


class StockMiniHttpd(StockServer):
    """Debian's /etc/mini-httpd.conf as it is: it runs the programs in
    /var/www/html/cgi-bin/ already (cgipat=cgi-bin/*)."""

    stderr_goes = "comes back in the answer, mixed into its standard output"
    stderr_in_response = True
    passes_environment = False

    def start(self, port: int, programs: list[str]):
        root = self.root
        config = copy_tree("/etc/mini-httpd.conf", root)
        cgi_bin = root + "/var/www/html/cgi-bin"
        os.makedirs(cgi_bin, exist_ok=True)
        for program in programs:
            shutil.copy2(program, cgi_bin)
        open_root(self.workdir, root, cgi_bin, [guestbook_dir(self.workdir)],
                  [os.path.join(cgi_bin, os.path.basename(p)) for p in programs])
        edits = [(r"^port=80$", f"port={port}"), (r"^host=localhost$", "host=127.0.0.1")]
        if not as_root():
            edits.append((r"^user=.*$", ""))
        rewrite(config, edits, root, ("/var/www/html", "/var/log/mini_httpd.log",
                                      "/var/run/mini_httpd.pid"))
        make_dirs(root, "/var/log", "/var/run")
        self.spawn("mini_httpd", ["mini_httpd", "-D", "-C", config])
        self.wait_for(lambda: accepts(port), "mini_httpd")

    def error_logs(self) -> list[str]:
        return self.logs

    def benign(self, line: str) -> bool:
        # Debian's mini-httpd.conf says nochroot, and mini_httpd says so
        # when it starts as root.
        return (as_root() and line.strip() ==
                "mini_httpd: started as root without requesting chroot(), warning only")


STOCK_SERVERS = {
    "lighttpd-debian": StockLighttpd,
    "apache-cgid-debian": StockApacheCgid,
    "apache-cgi-debian": StockApacheCgi,
    "nginx-debian": StockNginx,
    "mini-httpd-debian": StockMiniHttpd,
}
