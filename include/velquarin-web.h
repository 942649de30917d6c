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
 * boundary and never change; each subsystem has a block of its own:
 * 0-9 every call, 10-19 forms, 20-29 cookies, 30-49 multipart/form-data,
 * 50-59 FastCGI, 60-69 checks of the request's environment. */
typedef enum VELQUARIN_ENUM_TYPE {
    /* 0-9: any call. */
    VQ_OK = 0,                     /* done; an out-pointer holds what was made */
    VQ_ERROR_INVALID_ARGUMENT = 1, /* a required argument is NULL or out of range */
    VQ_ERROR_NO_MEMORY = 2,        /* an allocation failed; nothing is kept */

    /* 10-19, forms: a limit of VqFormLimits refused the whole request. */
    VQ_ERROR_FORM_TOO_MANY_FIELDS = 10, /* more than max_fields fields */
    VQ_ERROR_FORM_KEY_TOO_LONG = 11,    /* a key longer than max_key_length */
    VQ_ERROR_FORM_VALUE_TOO_LONG = 12,  /* a value longer than max_value_length */

    /* 20-29, cookies: a limit of VqCookieLimits refused the whole header. */
    VQ_ERROR_COOKIE_TOO_LONG = 20,        /* a cookie over max_cookie_length */
    VQ_ERROR_COOKIE_HEADER_TOO_LONG = 21, /* HTTP_COOKIE over max_header_length */

    /* 30-49, multipart/form-data (vq_multipart_parse): the whole request
     * is refused, no part of it is given. */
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
    VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE = 41,     /* above max_header_bytes */

    /* 50-59, FastCGI: vq_fcgi_listen(). */
    VQ_ERROR_FCGI_ADDRESS = 50, /* not an address vq_fcgi_listen() reads */
    VQ_ERROR_FCGI_LISTEN = 51,  /* the socket could not be made, bound or listened on */
    VQ_ERROR_FCGI_STARTED = 52, /* too late: the accept loop has begun */

    /* 60-69, checks of the request's environment. */
    VQ_ERROR_CROSS_ORIGIN = 60 /* a request that changes state, sent by another site */
} VqResult;

/* ---- Form text ---------------------------------------------------------- */

/* The text fields of a form, in source order, duplicate keys included.
 * Opaque: its fields are reached by index (vq_form_count(),
 * vq_form_field()) or by key (vq_form_find(), vq_form_get()), whatever
 * source they came from: a form-encoded query string or body
 * (vq_form_parse()) or the text fields of another form encoding the
 * library reads. Every key and value lives inside the record, which
 * vq_form_free() overwrites with zeros before it releases it. */
typedef struct VqForm VqForm;

/* What became of one field. The values cross the library boundary and
 * never change. */
typedef enum VELQUARIN_ENUM_TYPE {
    VQ_FORM_FIELD_OK = 0,         /* key and value are valid UTF-8 text */
    VQ_FORM_FIELD_REPLACED = 1,   /* lossy parse: U+FFFD stands for bytes
                                     that were not UTF-8, or for %00 */
    VQ_FORM_FIELD_BAD_ESCAPE = 2, /* a '%' without two hex digits after it */
    VQ_FORM_FIELD_NOT_UTF8 = 3,   /* bytes that are not UTF-8: a broken or
                                     overlong sequence, a surrogate, a code
                                     point above U+10FFFF */
    VQ_FORM_FIELD_NUL = 4         /* a %00: a C string cannot hold it */
} VqFormFieldStatus;

/* One field, borrowed from its record. A side the strict parse refused is
 * NULL with length 0; status names the key's failure before the value's.
 * A key or value is never cut: it holds no NUL byte before its length. */
typedef struct {
    const char *key;     /* NUL-terminated UTF-8, or NULL */
    size_t key_length;   /* bytes before the terminating NUL */
    const char *value;   /* NUL-terminated UTF-8, or NULL */
    size_t value_length; /* bytes before the terminating NUL */
    VqFormFieldStatus status;
} VqFormField;

/* What a form may hold; more refuses the whole request before anything is
 * allocated. Lengths are decoded bytes: an escape counts one byte. 0 is a
 * limit like any other (0 fields: only a form without fields passes). */
typedef struct {
    size_t max_fields;       /* fields, counted as kept: key=value segments */
    size_t max_key_length;   /* the longest key, in bytes */
    size_t max_value_length; /* the longest value, in bytes */
} VqFormLimits;

/* The limits a NULL VqFormLimits means, as an initialiser: 1000 fields,
 * keys of 1 KiB, values of 4 MiB (the core's default body limit). */
/* clang-format off */
#define VQ_FORM_LIMITS_DEFAULTS {1000, 1024, 4194304}
/* clang-format on */

/* clang-format off */

/* ---- Response headers --------------------------------------------------- */

/* "<name>: <value>\r\n", as one write after the program's own pending
 * standard output. name must be an HTTP token; value may hold any byte but
 * a control one (the tab excepted), so request text cannot add header
 * lines. Returns the bytes printed, or -1, printing nothing, when either is
 * NULL or refused, or the line could not be written whole. */
VELQUARIN_API int
vq_response_print_header(const char *name, const char *value) VELQUARIN_NOEXCEPT;

/* "Status: <status>\r\nLocation: <location>\r\n" in one write: both lines
 * or neither. Both are held to the header-line rule. Returns the bytes
 * printed, or -1, printing nothing, when either is NULL or refused. */
VELQUARIN_API int
vq_response_print_redirect(const char *status, const char *location) VELQUARIN_NOEXCEPT;

/* ---- Cookies in ---------------------------------------------------------- */

/* The cookies a request carries, parsed from a Cookie header. Owns copies
 * of every name and value, overwritten with zeros when it is released. */
typedef struct VqCookies VqCookies;

/* One cookie, as the browser sent it. */
typedef struct {
    const char *name;  /* an HTTP token, never percent-decoded */
    const char *value; /* without enclosing double quotes; may be "" */
} VqCookie;

/* The longest cookie and the longest header a parse accepts; 0 for
 * either means its default. */
typedef struct {
    size_t max_cookie_length; /* bytes of one name and value; 4096 */
    size_t max_header_length; /* bytes of the whole header; 16384 */
} VqCookieLimits;

/* Parses HTTP_COOKIE (none is an empty set) under limits (NULL: the
 * defaults) into *cookies, released with vq_cookies_free(). A pair whose
 * name is not a token or whose value holds a byte a cookie may not is
 * left out; a cookie or header over its limit refuses the whole set.
 * Returns VQ_OK, VQ_ERROR_COOKIE_TOO_LONG, VQ_ERROR_COOKIE_HEADER_TOO_LONG,
 * VQ_ERROR_NO_MEMORY, or VQ_ERROR_INVALID_ARGUMENT for a NULL cookies;
 * *cookies is NULL unless the result is VQ_OK. */
VELQUARIN_API VqResult
vq_cookies_read(VqCookies **cookies, const VqCookieLimits *limits) VELQUARIN_NOEXCEPT;

/* The same for a header given as text; NULL is an empty header. */
VELQUARIN_API VqResult
vq_cookies_parse(VqCookies **cookies, const char *header, const VqCookieLimits *limits) VELQUARIN_NOEXCEPT;

/* The number of cookies kept; 0 for NULL. */
VELQUARIN_API size_t
vq_cookies_count(const VqCookies *cookies) VELQUARIN_NOEXCEPT;

/* The cookie at index, in the order the header gave them, borrowed from
 * the set; NULL past the end or for a NULL set. */
VELQUARIN_API const VqCookie *
vq_cookies_at(const VqCookies *cookies, size_t index) VELQUARIN_NOEXCEPT;

/* The value of the first cookie whose name equals name byte for byte, or
 * NULL when there is none or either argument is NULL. Borrowed. */
VELQUARIN_API const char *
vq_cookies_get(const VqCookies *cookies, const char *name) VELQUARIN_NOEXCEPT;

/* Wipes every name and value, then releases the set; NULL does nothing. */
VELQUARIN_API void
vq_cookies_free(VqCookies *cookies) VELQUARIN_NOEXCEPT;

/* ---- Cookies out --------------------------------------------------------- */

typedef enum VELQUARIN_ENUM_TYPE {
    VQ_SAME_SITE_LAX = 0, /* sent on top-level navigations from other sites */
    VQ_SAME_SITE_STRICT = 1,
    VQ_SAME_SITE_NONE = 2 /* sent on every request; needs Secure */
} VqSameSite;

/* Each gives up one of the defaults; or them into VqCookieOptions.flags. */
typedef enum VELQUARIN_ENUM_TYPE {
    VQ_COOKIE_WITHOUT_SECURE = 1,    /* also sent over plain HTTP */
    VQ_COOKIE_WITHOUT_HTTP_ONLY = 2  /* readable by the page's scripts */
} VqCookieFlag;

/* What a Set-Cookie line says beside the name and value. All zero (or a
 * NULL pointer) is "Path=/; Secure; HttpOnly; SameSite=Lax", a cookie that
 * ends with the browser session. */
typedef struct {
    const char *path;     /* starts with '/'; NULL: "/" */
    const char *domain;   /* NULL: none, so only the host that set it */
    int64_t max_age;      /* seconds, 1 or more; 0: no Max-Age */
    int64_t expires;      /* seconds since 1970 UTC, 1 or more; 0: no Expires */
    VqSameSite same_site;
    unsigned int flags;   /* VqCookieFlag values */
} VqCookieOptions;

/* "Set-Cookie: <name>=<value>; ...\r\n" in one write. name must be a token
 * and value cookie-octets only (no space, '"', ',', ';', '\\' or control
 * byte); a name starting "__Secure-" needs Secure, one starting "__Host-"
 * also Path=/ and no Domain (either prefix in any case). Returns the bytes
 * printed, or -1, printing nothing, when name or value is NULL or
 * anything is refused. */
VELQUARIN_API int
vq_response_print_cookie(const char *name, const char *value, const VqCookieOptions *options) VELQUARIN_NOEXCEPT;

/* The line that makes a browser drop the cookie name: an empty value,
 * Max-Age=0 and an Expires in 1970, with the path, domain, flags and
 * SameSite of options (NULL: the defaults), which must be those it was set
 * with. max_age and expires are not used. Returns as
 * vq_response_print_cookie(): -1, printing nothing, for a NULL name. */
VELQUARIN_API int
vq_response_print_cookie_deletion(const char *name, const VqCookieOptions *options) VELQUARIN_NOEXCEPT;

/* ---- The CGI environment ------------------------------------------------- */

/* Each returns a meta-variable the server set, borrowed from the
 * environment (valid until the program changes it), or NULL when it is not
 * set or not of its form. */

/* REMOTE_ADDR: an IPv4 or IPv6 address. */
VELQUARIN_API const char *
vq_request_remote_addr(void) VELQUARIN_NOEXCEPT;

/* PATH_INFO: "" or a path starting with '/', already percent-decoded by
 * the server. */
VELQUARIN_API const char *
vq_request_path_info(void) VELQUARIN_NOEXCEPT;

/* SCRIPT_NAME: "" or a path starting with '/'. */
VELQUARIN_API const char *
vq_request_script_name(void) VELQUARIN_NOEXCEPT;

/* SERVER_NAME: a host name, an IPv4 address or a bracketed IPv6 one. */
VELQUARIN_API const char *
vq_request_server_name(void) VELQUARIN_NOEXCEPT;

/* SERVER_PROTOCOL: such as "HTTP/1.1", or "INCLUDED". */
VELQUARIN_API const char *
vq_request_server_protocol(void) VELQUARIN_NOEXCEPT;

/* REQUEST_URI, which most servers set: the request target as sent. */
VELQUARIN_API const char *
vq_request_uri(void) VELQUARIN_NOEXCEPT;

/* REMOTE_PORT and SERVER_PORT: 1 to 65535 in plain decimal, or -1. */
VELQUARIN_API int
vq_request_remote_port(void) VELQUARIN_NOEXCEPT;
VELQUARIN_API int
vq_request_server_port(void) VELQUARIN_NOEXCEPT;

/* 1 when HTTPS is "on" or "1" (in any case), else 0. */
VELQUARIN_API int
vq_request_https(void) VELQUARIN_NOEXCEPT;

/* The request header with the HTTP name name, in any case ("User-Agent"
 * reads HTTP_USER_AGENT; "Content-Type" and "Content-Length" read
 * CONTENT_TYPE and CONTENT_LENGTH), or NULL when it is absent, holds a
 * control byte, or name is NULL, not a token, or holds '_' or another
 * mark that servers turn into '_'. "Proxy" is never read: HTTP_PROXY is
 * where many programs look for their outgoing proxy. */
VELQUARIN_API const char *
vq_request_header(const char *name) VELQUARIN_NOEXCEPT;

/* Whether another site sent this request. GET, HEAD and OPTIONS are
 * VQ_OK; any other method is VQ_ERROR_CROSS_ORIGIN when Sec-Fetch-Site is
 * other than "same-origin" or "none", or, without Sec-Fetch-Site, when
 * Origin is present and its host and port are not HTTP_HOST's (where
 * HTTP_HOST has no port, SERVER_PORT's matches too). A request
 * with neither header is VQ_OK: no browser sent it, or an old one did on
 * its own site. */
VELQUARIN_API VqResult
vq_request_check_origin(void) VELQUARIN_NOEXCEPT;

/* ---- Forms -------------------------------------------------------------- */

/* Parses the form text of request, a record read by cgi_request_read() or
 * its stages: the body up to its first NUL byte when the body is not
 * empty, else the query string, as cgi_request_parse() chooses, whatever
 * the content type. Split at '&' and each segment at its first '='; a
 * segment without '=' is skipped; '+' is a space and every %XX the byte
 * XX. Each key and value must then be UTF-8 text, strictly: a side that
 * is not is refused (NULL) and its field kept with a status. limits NULL
 * means VQ_FORM_LIMITS_DEFAULTS. Returns VQ_OK with *form a record to
 * release with vq_form_free(); VQ_ERROR_INVALID_ARGUMENT when request or
 * form is NULL; VQ_ERROR_FORM_TOO_MANY_FIELDS, _KEY_TOO_LONG or
 * _VALUE_TOO_LONG for the first limit the text exceeds;
 * VQ_ERROR_NO_MEMORY. On every failure *form (when form is not NULL) is
 * set to NULL. The request is not changed. */
VELQUARIN_API VqResult
vq_form_parse(const CgiRequest *request, const VqFormLimits *limits,
              VqForm **form) VELQUARIN_NOEXCEPT;

/* vq_form_parse(), lossy as browsers' URLSearchParams: a '%' without two
 * hex digits stays as it is, and each maximal piece of a key or value that
 * is not UTF-8, and each %00, becomes U+FFFD (status
 * VQ_FORM_FIELD_REPLACED). No side is refused. */
VELQUARIN_API VqResult
vq_form_parse_lossy(const CgiRequest *request, const VqFormLimits *limits,
                    VqForm **form) VELQUARIN_NOEXCEPT;

/* Overwrites the record and every key and value in it with zeros, then
 * releases it. NULL does nothing. */
VELQUARIN_API void
vq_form_free(VqForm *form) VELQUARIN_NOEXCEPT;

/* The number of fields; 0 for NULL. */
VELQUARIN_API size_t
vq_form_count(const VqForm *form) VELQUARIN_NOEXCEPT;

/* The field at index, in source order, borrowed from the record; NULL for
 * a NULL form or an index from vq_form_count() on. */
VELQUARIN_API const VqFormField *
vq_form_field(const VqForm *form, size_t index) VELQUARIN_NOEXCEPT;

/* The first field whose key equals key exactly (bytes, case-sensitive), as
 * cgi_request_get_value() looks up; a refused key matches nothing. NULL
 * for a NULL form or key, or no match. */
VELQUARIN_API const VqFormField *
vq_form_find(const VqForm *form, const char *key) VELQUARIN_NOEXCEPT;

/* The value of vq_form_find()'s field, borrowed from the record; NULL for
 * a NULL form or key, no match, or a refused value (vq_form_find() tells
 * the last two apart). */
VELQUARIN_API const char *
vq_form_get(const VqForm *form, const char *key) VELQUARIN_NOEXCEPT;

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
 * nothing is stored). Out of memory is not reported: GLib's allocator
 * ends the process. */
VELQUARIN_API VqResult
vq_multipart_parse(const CgiRequest *request, const VqMultipartLimits *limits,
                   VqMultipart **multipart) VELQUARIN_NOEXCEPT;

/* The same over any bytes: content_type is the request's Content-Type
 * line's value, body its length bytes. VQ_ERROR_INVALID_ARGUMENT when
 * content_type or multipart is NULL, or body is NULL and length is not 0. */
VELQUARIN_API VqResult
vq_multipart_parse_bytes(const char *content_type, const char *body, size_t length,
                         const VqMultipartLimits *limits,
                         VqMultipart **multipart) VELQUARIN_NOEXCEPT;

/* The number of parts; 0 for NULL. */
VELQUARIN_API size_t
vq_multipart_count(const VqMultipart *multipart) VELQUARIN_NOEXCEPT;

/* Part index, in body order, borrowed from multipart; NULL past the last
 * or for a NULL multipart. */
VELQUARIN_API const VqMultipartPart *
vq_multipart_get_part(const VqMultipart *multipart, size_t index) VELQUARIN_NOEXCEPT;

/* The first part whose name is name, borrowed from multipart; NULL when
 * there is none or either argument is NULL. */
VELQUARIN_API const VqMultipartPart *
vq_multipart_find(const VqMultipart *multipart, const char *name) VELQUARIN_NOEXCEPT;

/* The text fields of multipart (its parts without a filename) as a VqForm,
 * reached as vq_form_parse()'s are: the part's name is the key, its
 * content the value, both taken as they are (no %-decoding) and held by
 * the form, each checked as UTF-8 text strictly (a side that is not, or
 * holds a NUL, is NULL with its field's status). limits NULL means
 * VQ_FORM_LIMITS_DEFAULTS; above them the whole form is refused
 * (VQ_ERROR_FORM_*) before anything is allocated. Returns VQ_OK with *form
 * to release with vq_form_free(); VQ_ERROR_INVALID_ARGUMENT when multipart
 * or form is NULL; VQ_ERROR_NO_MEMORY. On failure *form is set to NULL.
 * File parts stay in multipart. */
VELQUARIN_API VqResult
vq_multipart_form(const VqMultipart *multipart, const VqFormLimits *limits,
                  VqForm **form) VELQUARIN_NOEXCEPT;

/* vq_multipart_form(), lossy as vq_form_parse_lossy(): each piece that is
 * not UTF-8, and each NUL, becomes U+FFFD; no side is refused. */
VELQUARIN_API VqResult
vq_multipart_form_lossy(const VqMultipart *multipart, const VqFormLimits *limits,
                        VqForm **form) VELQUARIN_NOEXCEPT;

/* Wipes the names, filenames and content types, then releases them and the
 * record; the body stays the request's. NULL does nothing. */
VELQUARIN_API void
vq_multipart_free(VqMultipart *multipart) VELQUARIN_NOEXCEPT;

/* ---- FastCGI: one program, CGI or a resident responder ----------------- */

/* The accept loop, `while (vq_fcgi_accept() >= 0) { read, parse, respond,
 * free }`. Under CGI the first call returns 0 and the second -1 (a loop
 * begun again gets 0 once more, for the next CGI request). Under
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
 * own restriction. VQ_OK, or VQ_ERROR_INVALID_ARGUMENT above 2^62, which
 * changes nothing. */
VELQUARIN_API VqResult
vq_fcgi_set_max_body(uint64_t bytes) VELQUARIN_NOEXCEPT;

/* How long a peer may stall mid-request or leave an answer unread before
 * its connection is dropped (default 30000 ms). VQ_OK, or
 * VQ_ERROR_INVALID_ARGUMENT for 0 or less, which changes nothing. */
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
