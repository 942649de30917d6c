/* SPDX-License-Identifier: ISC */
/*
 * velquarin-web: what a real CGI program needs beside velquarin's request
 * and response calls, in a companion library with the same rules: nothing
 * throws or prints on its own, every result is a code or a NULL, and every
 * buffer that may hold request bytes is overwritten with zeros before its
 * memory is released.
 *
 * Link with -lvelquarin-web (pkg-config velquarin-web); it uses
 * libvelquarin.so for reading the request and writing the response.
 */
#ifndef VELQUARIN_WEB_H
#define VELQUARIN_WEB_H

#include "velquarin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result of the companion's operations. The values cross the library
 * boundary and never change; each subsystem has a block of its own. */
typedef enum VELQUARIN_ENUM_TYPE {
    VQ_OK = 0,
    VQ_ERROR_INVALID_ARGUMENT = 1, /* a required argument is NULL or out of range */

    /* FastCGI */
    VQ_ERROR_FCGI_ADDRESS = 50, /* not an address vq_fcgi_listen() reads */
    VQ_ERROR_FCGI_LISTEN = 51,  /* the socket could not be made, bound or listened on */
    VQ_ERROR_FCGI_STARTED = 52  /* too late: the accept loop has begun */
} VqResult;

/* clang-format off */

/* ---- Response headers --------------------------------------------------- */

/* "<name>: <value>\r\n", as one write after the program's own pending
 * standard output. name must be an HTTP token; value may hold any byte but
 * a control one (the tab excepted), so request text cannot add header
 * lines. Returns the bytes printed, or -1, printing nothing, when either is
 * NULL or refused, or the line could not be written whole. */
VELQUARIN_API int
vq_response_print_header(const char *name, const char *value) VELQUARIN_NOEXCEPT;

/* ---- FastCGI: one program, CGI or a resident responder ----------------- */

/* The accept loop, `while (vq_fcgi_accept() >= 0) { read, parse, respond,
 * free }`. Under CGI the first call returns 0 and the second -1. Under
 * FastCGI (a listening socket on fd 0, systemd's LISTEN_FDS, or an address
 * from vq_fcgi_listen() or VELQUARIN_FCGI_LISTEN) each call sends the
 * previous request's answer and returns 0 when the next request is there:
 * its params are the environment, fd 0 holds its body, and fds 1 and 2
 * are caught for its answer. Returns -1, with everything put back, when
 * the listening sockets fail or vq_fcgi_stop() was called. One thread. */
VELQUARIN_API int
vq_fcgi_accept(void) VELQUARIN_NOEXCEPT;

/* Sends the running request's answer now, so the program can go on with
 * work the client need not wait for. Under CGI it flushes stdout. */
VELQUARIN_API void
vq_fcgi_finish(void) VELQUARIN_NOEXCEPT;

/* Listens on address before the first vq_fcgi_accept(): "unix:PATH" or an
 * absolute PATH, "tcp:HOST:PORT" or "HOST:PORT", HOST a numeric address
 * ("[::1]" for IPv6), "localhost", or empty for every address.
 * Returns VQ_OK, VQ_ERROR_INVALID_ARGUMENT for NULL, VQ_ERROR_FCGI_ADDRESS,
 * VQ_ERROR_FCGI_LISTEN (errno tells why) or VQ_ERROR_FCGI_STARTED. */
VELQUARIN_API VqResult
vq_fcgi_listen(const char *address) VELQUARIN_NOEXCEPT;

/* 1 once vq_fcgi_accept() has started serving FastCGI, else 0. */
VELQUARIN_API int
vq_fcgi_is_fastcgi(void) VELQUARIN_NOEXCEPT;

/* The application status the running request's END_REQUEST carries
 * (0 unless set; exit() inside the loop sends its status). */
VELQUARIN_API void
vq_fcgi_set_exit_status(int status) VELQUARIN_NOEXCEPT;

/* The most body bytes kept for fd 0 (default 4 MiB, the core's default
 * limit); a longer CONTENT_LENGTH keeps none. Raise it with the program's
 * own restriction. VQ_ERROR_INVALID_ARGUMENT above 2^62. */
VELQUARIN_API VqResult
vq_fcgi_set_max_body(uint64_t bytes) VELQUARIN_NOEXCEPT;

/* How long a peer may stall mid-request or leave an answer unread before
 * its connection is dropped (default 30000 ms; must be above 0). */
VELQUARIN_API VqResult
vq_fcgi_set_timeout(int milliseconds) VELQUARIN_NOEXCEPT;

/* Makes the loop end: vq_fcgi_accept() returns -1 at its next call or as
 * soon as its wait is interrupted. Async-signal-safe: call it from a
 * SIGTERM handler. */
VELQUARIN_API void
vq_fcgi_stop(void) VELQUARIN_NOEXCEPT;

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* VELQUARIN_WEB_H */
