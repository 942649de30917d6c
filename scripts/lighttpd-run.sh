#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs lighttpd in the foreground on 127.0.0.1:PORT, serving the example
# programs of BUILD_DIR/examples under /cgi-bin/ and an index page at /.
# The CGI part of the config is examples/deploy/lighttpd.conf with the
# Debian modules its "depends:" line names (lighty-enable-mod enables the
# same on a Debian server, velquarin(7)); with VELQUARIN_SERVE_FASTCGI=1
# the same programs run as resident FastCGI responders that lighttpd
# starts (examples/deploy/lighttpd-fastcgi.conf, its fastcgi.server block
# repeated for each program, velquarin-fastcgi(7)). The config,
# logs and (unless VELQUARIN_GUESTBOOK_DIR is set) the guestbook's entries
# live in a temporary directory removed on exit; so does the login's
# directory unless VELQUARIN_LOGIN_DIR is set, and there it holds no
# credentials file: the login page says so. lighttpd ends with this
# script, even when the script is killed with SIGKILL.
# VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB sets lighttpd's server.max-request-size.
#   scripts/lighttpd-run.sh PORT BUILD_DIR
set -euo pipefail
deploy=$(cd "$(dirname "$0")/.." && pwd)/examples/deploy
snippet=$deploy/lighttpd.conf
[[ ${VELQUARIN_SERVE_FASTCGI:-0} == 1 ]] && snippet=$deploy/lighttpd-fastcgi.conf

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PORT BUILD_DIR" >&2
  exit 2
fi
port=$1
examples=$(cd "$2/examples" && pwd)
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "$0: bad port '$port'" >&2
  exit 2
fi
for program in form.cgi guestbook.cgi note.cgi; do
  [[ -x $examples/$program ]] || { echo "$0: $examples/$program is missing: build first" >&2; exit 2; }
done
command -v lighttpd >/dev/null || { echo "$0: lighttpd is not installed" >&2; exit 2; }
available=/etc/lighttpd/conf-available

port_taken() {
  echo "$0: port $port is taken; try another: PORT=$((port < 65535 ? port + 1 : 1024))" \
    "scripts/serve.sh" >&2
  exit 1
}
# Something answers there already (lighttpd's own failure is caught below).
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  port_taken
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/velquarin-lighttpd.XXXXXX")
server_pid=
cleanup() {
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    # lighttpd finishes its requests, then exits; give it five seconds.
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
# After a SIGKILL no trap runs: this reader sees its pipe close once the
# shell and lighttpd are gone, and removes the directory then.
# shellcheck disable=SC2034 # only held open, never written
exec {keepalive}> >(read -r || rm -rf "$workdir")
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

guestbook_dir=${VELQUARIN_GUESTBOOK_DIR:-$workdir/guestbook}
login_dir=${VELQUARIN_LOGIN_DIR:-$workdir/login}
mkdir -p "$workdir/www" "$workdir/upload" "$guestbook_dir" "$login_dir/sessions"

cat >"$workdir/www/index.html" <<'HTML'
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>velquarin examples</title></head>
<body>
<h1>velquarin examples</h1>
<ul>
<li><a href="/cgi-bin/form.cgi">Form page</a> (C++): what a form sends, pair by pair</li>
<li><a href="/cgi-bin/guestbook.cgi">Guestbook</a> (C): entries kept in a file</li>
<li><a href="/cgi-bin/note.cgi">Note</a> (C++): POST, then a redirect to a GET that shows it</li>
<li><a href="/cgi-bin/upload.cgi">Upload</a> (C++): two files and two fields, each file's size and SHA-256</li>
<li><a href="/cgi-bin/login.cgi">Sign in</a> (C++): a session in a __Host- cookie</li>
</ul>
</body>
</html>
HTML

cat >"$workdir/lighttpd.conf" <<CONF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$workdir/www"
server.upload-dirs = ( "$workdir/upload" )
server.errorlog = "$workdir/error.log"
server.pid-file = "$workdir/lighttpd.pid"
index-file.names = ( "index.html" )
mimetype.assign = ( ".html" => "text/html; charset=utf-8" )
server.modules += ( "mod_alias" )
CONF
# Debian's modules the snippet depends on, then the snippet, pointed at
# this build, this guestbook and this login directory.
read -r -a depends < <(sed -n 's/^# -\*- depends: \(.*\) -\*-$/\1/p' "$snippet" | tr -d ,)
for module in "${depends[@]}"; do
  files=("$available"/[0-9][0-9]-"$module".conf)
  [[ -r ${files[0]} ]] || { echo "$0: $available has no $module module" >&2; exit 2; }
  cat "${files[0]}" >>"$workdir/lighttpd.conf"
done
cat "$snippet" >>"$workdir/lighttpd.conf"
text=$(<"$workdir/lighttpd.conf")
text=${text//\/usr\/lib\/cgi-bin\//$examples/}
text=${text//\/var\/lib\/velquarin-guestbook/$guestbook_dir}
text=${text//\/var\/lib\/velquarin-login/$login_dir}
text=${text//\/run\/velquarin/$workdir}
block=$(sed -n '/^fastcgi.server/,/^)) )/p' <<<"$text")
if [[ -n $block ]]; then
  text=$(sed '/^fastcgi.server/,/^)) )/d' <<<"$text")
  for program in form guestbook note; do
    # The program's name only, never "form" inside a path ("platform").
    text+=$'\n'$(sed "s/\([^[:alnum:]_-]\)form\([./]\)/\1$program\2/g" <<<"$block")
  done
fi
printf '%s\n' "$text" >"$workdir/lighttpd.conf"
if [[ -n ${VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB:-} ]]; then
  [[ $VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB =~ ^[0-9]+$ ]] ||
    { echo "$0: VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB must be a number of KiB" >&2; exit 2; }
  echo "server.max-request-size = $VELQUARIN_LIGHTTPD_MAX_REQUEST_KIB" >>"$workdir/lighttpd.conf"
fi

lighttpd -tt -f "$workdir/lighttpd.conf" >/dev/null
# The kernel sends lighttpd SIGTERM when this shell ends, however it ends.
# Its messages (the CGI programs' standard error among them) are kept as
# well, to tell a taken port from other failures.
setpriv --pdeathsig TERM -- lighttpd -D -f "$workdir/lighttpd.conf" \
  2> >(tee "$workdir/stderr.log" >&2) &
server_pid=$!
# lighttpd writes its pid file once it has bound the port: announce the
# URL only then; a failed bind ends the script with lighttpd's status.
for _ in $(seq 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    status=0
    wait "$server_pid" || status=$?
    grep -q 'Address already in use' "$workdir/stderr.log" 2>/dev/null && port_taken
    exit "$status"
  fi
  [[ -s $workdir/lighttpd.pid ]] && break
  sleep 0.1
done
echo "Open http://127.0.0.1:$port/ (form page: http://127.0.0.1:$port/cgi-bin/form.cgi)"
echo "lighttpd runs as pid $server_pid; Ctrl-C stops it"
wait "$server_pid"
