#!/bin/sh
# SPDX-License-Identifier: ISC
# spawn-fcgi as the process manager: it binds the socket and hands it to
# the program as fd 0, the FastCGI convention; -F 4 would start four
# processes on the one socket. One line per program.
spawn-fcgi -s /run/velquarin/form.sock -M 0660 -U www-data -u www-data -n -- /usr/lib/cgi-bin/form.cgi
