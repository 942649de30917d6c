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
    VQ_ERROR_INVALID_ARGUMENT = 1, /* a required argument is NULL */

    /* multipart/form-data (vq_multipart_parse): the whole request is
     * refused, no part of it is given. */
    VQ_ERROR_MULTIPART_CONTENT_TYPE = 30,          /* not multipart/form-data */
    VQ_ERROR_MULTIPART_BOUNDARY = 31,              /* no boundary, or not 1-70 bchars */
    VQ_ERROR_MULTIPART_UNTERMINATED = 32,          /* no closing boundary */
    VQ_ERROR_MULTIPART_BOUNDARY_LINE = 33,         /* bytes after a boundary */
    VQ_ERROR_MULTIPART_BARE_LINE_END = 34,         /* LF or CR without CR LF */
    VQ_ERROR_MULTIPART_HEADER_SYNTAX = 35,         /* a header line not "name: value" */
    VQ_ERROR_MULTIPART_BOUNDARY_IN_HEADER = 36,    /* a header line is the boundary */
    VQ_ERROR_MULTIPART_DISPOSITION = 37,           /* no one form-data; name= */
    VQ_ERROR_MULTIPART_TOO_MANY_PARTS = 38,        /* above max_parts */
    VQ_ERROR_MULTIPART_TOO_MANY_HEADER_LINES = 39, /* above max_header_lines */
    VQ_ERROR_MULTIPART_HEADER_LINE_TOO_LONG = 40,  /* above max_header_line_bytes */
    VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE = 41      /* above max_header_bytes */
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

/* ---- multipart/form-data uploads --------------------------------------- */

/* What a multipart parse accepts; a request beyond any of them is refused
 * whole, before anything that grows with it is allocated. */
typedef struct {
    size_t max_parts;             /* parts in the body */
    size_t max_header_lines;      /* header lines of one part */
    size_t max_header_line_bytes; /* bytes of one header line, CR LF excluded */
    size_t max_header_bytes;      /* all parts' header lines, each with its CR LF */
} VqMultipartLimits;

/* 1000 parts, 10 header lines a part (so 10,000 in all), 8 KiB a line,
 * 1 MiB of headers: what a parse with NULL limits uses. */
VELQUARIN_API extern const VqMultipartLimits VQ_MULTIPART_LIMITS_DEFAULT;

/* One part. name, filename and content_type are NUL-terminated copies
 * owned by the VqMultipart (filename and content_type NULL when the part
 * has none); data points into the request body itself, length bytes, not
 * NUL-terminated, valid while both the VqMultipart and the body live. */
typedef struct {
    const char *name;
    const char *filename;
    const char *content_type;
    const char *data;
    size_t length;
} VqMultipartPart;

typedef struct VqMultipart VqMultipart;

/* Parses the body the core has read as multipart/form-data, with the
 * boundary from its CONTENT_TYPE, under limits (NULL: the defaults). On
 * VQ_OK stores a new VqMultipart through multipart, to release with
 * vq_multipart_free before cgi_request_free; on any other result stores
 * NULL. VQ_ERROR_INVALID_ARGUMENT when request or multipart is NULL (then
 * nothing is stored). */
VELQUARIN_API VqResult
vq_multipart_parse(const CgiRequest *request, const VqMultipartLimits *limits,
                   VqMultipart **multipart) VELQUARIN_NOEXCEPT;

/* The same over any bytes: content_type is the request's Content-Type
 * line's value, body its length bytes (NULL only when length is 0). */
VELQUARIN_API VqResult
vq_multipart_parse_bytes(const char *content_type, const char *body, size_t length,
                         const VqMultipartLimits *limits,
                         VqMultipart **multipart) VELQUARIN_NOEXCEPT;

/* The number of parts; 0 for NULL. */
VELQUARIN_API size_t
vq_multipart_count(const VqMultipart *multipart) VELQUARIN_NOEXCEPT;

/* Part index, in body order, or NULL past the last or for NULL. */
VELQUARIN_API const VqMultipartPart *
vq_multipart_get_part(const VqMultipart *multipart, size_t index) VELQUARIN_NOEXCEPT;

/* The first part whose name is name, or NULL (also for a NULL argument). */
VELQUARIN_API const VqMultipartPart *
vq_multipart_find(const VqMultipart *multipart, const char *name) VELQUARIN_NOEXCEPT;

/* Wipes the names, filenames and content types, then releases them and the
 * record; the body stays the request's. NULL does nothing. */
VELQUARIN_API void
vq_multipart_free(VqMultipart *multipart) VELQUARIN_NOEXCEPT;

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* VELQUARIN_WEB_H */
