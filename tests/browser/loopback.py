# SPDX-License-Identifier: ISC
"""A free TCP port on 127.0.0.1 for a server the test starts."""

import socket


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
