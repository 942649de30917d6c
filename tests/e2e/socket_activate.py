#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Starts PROGRAM as systemd's socket activation would: a listening Unix
socket at SOCKET on fd 3, LISTEN_FDS=1 and LISTEN_PID set to the PID the
program runs as (exec keeps it).
  socket_activate.py SOCKET PROGRAM"""

import os
import socket
import sys

path, program = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
os.chmod(path, 0o666)
listener.listen(64)
if listener.fileno() != 3:
    os.dup2(listener.fileno(), 3)
# dup2 onto itself would keep the close-on-exec flag Python sets.
os.set_inheritable(3, True)
os.execve(program, [program],
          dict(os.environ, LISTEN_FDS="1", LISTEN_PID=str(os.getpid())))
