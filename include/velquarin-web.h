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
    VQ_ERROR_INVALID_ARGUMENT = 1 /* a required argument is NULL */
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

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* VELQUARIN_WEB_H */
