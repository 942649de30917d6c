/* SPDX-License-Identifier: ISC */
/* Reading and discarding what is left of a request body. */
#include "drain_body.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

size_t drain_request_body(size_t max_bytes, int idle_ms)
{
    char chunk[4096];
    size_t discarded = 0;

    while (discarded < max_bytes) {
        struct pollfd input = {.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        int ready = poll(&input, 1, idle_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        /* A client that stops sending must not keep the program alive. */
        if (ready <= 0)
            break;

        size_t wanted = max_bytes - discarded;
        if (wanted > sizeof chunk)
            wanted = sizeof chunk;
        ssize_t got = read(STDIN_FILENO, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        discarded += (size_t)got;
    }
    /* What was drained is request text too. */
    explicit_bzero(chunk, sizeof chunk);
    return discarded;
}
