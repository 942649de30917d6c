#!/bin/sh
# SPDX-License-Identifier: ISC
# busybox httpd runs every program in /srv/www/cgi-bin/ as CGI and hands
# its own environment on to them; -f keeps it in the foreground.
VELQUARIN_GUESTBOOK_DIR=/var/lib/velquarin-guestbook VELQUARIN_LOGIN_DIR=/var/lib/velquarin-login busybox httpd -f -p 127.0.0.1:8080 -h /srv/www
