/* SPDX-License-Identifier: ISC */
/* Reading and discarding what is left of a request body. */
#ifndef VELQUARIN_EXAMPLES_DRAIN_BODY_H
#define VELQUARIN_EXAMPLES_DRAIN_BODY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads standard input and throws it away until it ends, max_bytes have
 * gone, or no byte arrived for idle_ms milliseconds. Call it before
 * answering a request whose body was refused, and only when the body was
 * not read through stdio (the library's read failed or never ran): some
 * servers (fcgiwrap, Apache's mod_cgid) lose or replace the answer of a
 * program that leaves its body unread. Returns the bytes discarded. */
size_t drain_request_body(size_t max_bytes, int idle_ms);

#ifdef __cplusplus
}
#endif

#endif
