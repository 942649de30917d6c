#!/usr/bin/env bash
# Runs lighttpd in the foreground on 127.0.0.1:PORT, serving the example
# programs of BUILD_DIR/examples under /cgi-bin/ and an index page at /.
# The config, logs and (unless VELQUARIN_GUESTBOOK_DIR is set) the
# guestbook's entries live in a temporary directory removed on exit.
#   scripts/lighttpd-run.sh PORT BUILD_DIR
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PORT BUILD_DIR" >&2
  exit 2
fi
port=$1
examples=$(cd "$2/examples" && pwd)
[[ $port =~ ^[0-9]+$ ]] && ((port > 0 && port < 65536)) || { echo "$0: bad port '$port'" >&2; exit 2; }
for program in form.cgi guestbook.cgi note.cgi; do
  [[ -x $examples/$program ]] || { echo "$0: $examples/$program is missing: build first" >&2; exit 2; }
done
command -v lighttpd >/dev/null || { echo "$0: lighttpd is not installed" >&2; exit 2; }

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
trap 'exit 130' INT
trap 'exit 143' TERM

guestbook_dir=${VELQUARIN_GUESTBOOK_DIR:-$workdir/guestbook}
mkdir -p "$workdir/www" "$workdir/upload" "$guestbook_dir"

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
# A GET form with a multi-line textarea sends %0D%0A in the query, which
# lighttpd answers with 400 by default; the programs decode it themselves.
server.http-parseopts = ( "url-ctrls-reject" => "disable" )
server.modules = ( "mod_alias", "mod_setenv", "mod_cgi" )
index-file.names = ( "index.html" )
mimetype.assign = ( ".html" => "text/html; charset=utf-8" )
alias.url = ( "/cgi-bin/" => "$examples/" )
\$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = ( ".cgi" => "" )
  setenv.set-environment = ( "VELQUARIN_GUESTBOOK_DIR" => "$guestbook_dir" )
}
CONF

lighttpd -tt -f "$workdir/lighttpd.conf" >/dev/null
lighttpd -D -f "$workdir/lighttpd.conf" &
server_pid=$!
# lighttpd writes its pid file once it has bound the port: announce the
# URL only then; a failed bind ends the script with lighttpd's status.
for _ in $(seq 100); do
  kill -0 "$server_pid" 2>/dev/null || { wait "$server_pid"; exit; }
  [[ -s $workdir/lighttpd.pid ]] && break
  sleep 0.1
done
echo "Open http://127.0.0.1:$port/ (form page: http://127.0.0.1:$port/cgi-bin/form.cgi)"
echo "lighttpd runs as pid $server_pid; Ctrl-C stops it"
wait "$server_pid"
