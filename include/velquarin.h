/* SPDX-License-Identifier: ISC */
/*
 * velquarin: read a CGI/1.1 request, parse its form data, write the
 * response and handle strings safely.
 *
 * One process, one request. The library keeps no state between calls;
 * everything it knows comes from the environment, standard input and the
 * arguments of each call. Request bodies, parsed keys and values and
 * scratch buffers are overwritten with zeros before their memory is
 * released.
 */
#ifndef VELQUARIN_H
#define VELQUARIN_H

/* The release this header belongs to. The soname carries no version, so
 * the loader accepts any release for a program built against another:
 * rebuild programs after an upgrade, and compare these at build time. */
#define VELQUARIN_VERSION_MAJOR 0
#define VELQUARIN_VERSION_MINOR 1
#define VELQUARIN_VERSION_PATCH 0
#define VELQUARIN_VERSION_STRING "0.1.0"

#include <stddef.h>
#include <stdint.h>

#include <glib.h>

#if defined(__GNUC__) || defined(__clang__)
#define VELQUARIN_API __attribute__((visibility("default")))
#define VELQUARIN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
/* The result is a new block, aliasing nothing, that the caller must
 * release: a call that drops it draws a warning. */
#define VELQUARIN_NEW_STRING __attribute__((malloc, warn_unused_result))
#else
#define VELQUARIN_API
#define VELQUARIN_PRINTF(fmt, args)
#define VELQUARIN_NEW_STRING
#endif

/* The library is built without exceptions: C++ callers may rely on it. */
#ifdef __cplusplus
#define VELQUARIN_NOEXCEPT noexcept
#else
#define VELQUARIN_NOEXCEPT
#endif

/* A caller may store any 32-bit value in an enumeration field. C++ gives
 * an enumeration without a fixed type only the range of its enumerators,
 * so loading such a value there would be undefined; the fixed type is the
 * one C compilers pick for these enumerations, so the layout is the same
 * in both languages. */
#ifdef __cplusplus
#define VELQUARIN_ENUM_TYPE : unsigned int
#else
#define VELQUARIN_ENUM_TYPE
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Request method. The values cross the library boundary and never change. */
typedef enum VELQUARIN_ENUM_TYPE {
    CGI_REQUEST_METHOD_NONE = 0, /* no method; in a restriction: any method */
    CGI_REQUEST_METHOD_GET = 1,  /* REQUEST_METHOD is exactly "GET" */
    CGI_REQUEST_METHOD_POST = 2  /* REQUEST_METHOD is exactly "POST" */
} CgiRequestMethod;

/* CONTENT_TYPE, classified by exact comparison: a type with parameters
 * (such as "text/html; charset=utf-8") is CGI_CONTENT_TYPE_OTHER. */
typedef enum VELQUARIN_ENUM_TYPE {
    CGI_CONTENT_TYPE_OTHER = 0,
    CGI_CONTENT_TYPE_TEXT_HTML = 1,
    CGI_CONTENT_TYPE_TEXT_PLAIN = 2,
    CGI_CONTENT_TYPE_TEXT_XML = 3,
    CGI_CONTENT_TYPE_APPLICATION_JSON = 4
} CgiContentType;

/* Result of every read operation and of cgi_request_parse(). No result
 * has the value 1. */
typedef enum VELQUARIN_ENUM_TYPE {
    CGI_REQUEST_OK = 0,
    CGI_REQUEST_ERROR_INVALID_ARGUMENT = 2, /* request pointer or request null */
    CGI_REQUEST_ERROR_METHOD = 3,           /* not GET/POST, or not allowed */
    CGI_REQUEST_ERROR_CONTENT_LENGTH = 4,   /* absent, malformed, negative,
                                               out of range or over the limit */
    CGI_REQUEST_ERROR_READ = 5,             /* body not read in full */
    CGI_REQUEST_ERROR_ALREADY_PARSED = 6    /* the request already holds pairs */
} CgiRequestResult;

/* One request. Fields may be read directly; the accessors below do the
 * same and accept NULL. Everything here is owned by the record and lives
 * until cgi_request_free(). */
typedef struct {
    CgiRequestMethod method;
    CgiContentType content_type;
    char *content_type_str; /* copy of CONTENT_TYPE, "" when absent */
    char *query_str;        /* copy of QUERY_STRING, "" when absent */
    uint64_t data_length;   /* body bytes in data; 0 when there is no body */
    char *data;             /* body plus one NUL byte (may hold NUL bytes
                               before it); "" when there is no body; NULL
                               until the body has been read */
    GList *parsed_data;     /* CgiRequestPair elements in source order;
                               NULL while there are none */
} CgiRequest;

/* One parsed pair. A key or value is NULL when its text did not decode. */
typedef struct {
    char *key;
    char *value;
} CgiRequestPair;

/* What a caller allows when the body is read. */
typedef struct {
    CgiRequestMethod method;    /* the only method allowed; CGI_REQUEST_METHOD_NONE allows any */
    int64_t max_content_length; /* largest CONTENT_LENGTH accepted, inclusive */
} CgiRequestRestrict;

/* ---- Restrictions ------------------------------------------------------- */

/* Any method, 4 MiB body limit. */
VELQUARIN_API extern const CgiRequestRestrict CGI_REQUEST_RESTRICT_DEFAULTS;

/* POST only, 4 MiB body limit. */
VELQUARIN_API extern const CgiRequestRestrict CGI_REQUEST_RESTRICT_POST;

/* GET only, 4 MiB body limit. */
VELQUARIN_API extern const CgiRequestRestrict CGI_REQUEST_RESTRICT_GET;

/* Each function below is declared the same way, by hand: its contract,
 * the export macro and return type, then its name at the start of a line. */
/* clang-format off */

/* ---- Reading the request ------------------------------------------------ */

/* Both stages with CGI_REQUEST_RESTRICT_DEFAULTS. See
 * cgi_request_read_restricted(). */
VELQUARIN_API CgiRequestResult
cgi_request_read(CgiRequest **request) VELQUARIN_NOEXCEPT;

/* Header stage, then (if it succeeded) body stage under restriction (NULL
 * means the defaults). On CGI_REQUEST_OK *request holds a complete record
 * the caller releases with cgi_request_free(). On
 * CGI_REQUEST_ERROR_INVALID_ARGUMENT or CGI_REQUEST_ERROR_METHOD from the
 * header stage *request is untouched, so set it to NULL first; on
 * CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_ERROR_CONTENT_LENGTH or
 * CGI_REQUEST_ERROR_READ from the body stage *request is NULL. */
VELQUARIN_API CgiRequestResult
cgi_request_read_restricted(CgiRequest **request,
                            const CgiRequestRestrict *restriction) VELQUARIN_NOEXCEPT;

/* Header stage: reads REQUEST_METHOD, CONTENT_TYPE and QUERY_STRING into a
 * new record and stores it in *request (never read, only written, and only
 * on success). Returns CGI_REQUEST_OK; CGI_REQUEST_ERROR_INVALID_ARGUMENT
 * when request is NULL; CGI_REQUEST_ERROR_METHOD when the method is absent
 * or is not exactly "GET" or "POST" (nothing is stored). */
VELQUARIN_API CgiRequestResult
cgi_request_read_headers(CgiRequest **request) VELQUARIN_NOEXCEPT;

/* Body stage on a record made by cgi_request_read_headers(), run once per
 * process. A GET gets an empty body. A POST needs a CONTENT_LENGTH that is
 * a whole base-10 number from 0 to restriction->max_content_length (NULL
 * means the defaults); exactly that many bytes are taken from stdin (what
 * the stdin stream has buffered first, then descriptor 0, never a byte
 * more), through signals and a non-blocking descriptor.
 * Returns CGI_REQUEST_OK; CGI_REQUEST_ERROR_INVALID_ARGUMENT when request
 * or *request is NULL, or the record already has a body (nothing touched);
 * CGI_REQUEST_ERROR_METHOD when the restriction refuses the method,
 * CGI_REQUEST_ERROR_CONTENT_LENGTH for a bad CONTENT_LENGTH (one beyond the
 * 64-bit range included), CGI_REQUEST_ERROR_READ when stdin ended or failed
 * early: on these three the record is released (the bytes that arrived
 * wiped) and *request is set to NULL. */
VELQUARIN_API CgiRequestResult
cgi_request_read_body_restricted(CgiRequest **request,
                                 const CgiRequestRestrict *restriction) VELQUARIN_NOEXCEPT;

/* ---- Form data ---------------------------------------------------------- */

/* Splits the body up to its first NUL byte (or, when the body is empty,
 * the query string) at '&', each segment at its first '=', and URL-decodes
 * both sides into pairs in source order. Segments without '=' are skipped;
 * ';' does not separate; a key or value that does not decode is stored as
 * NULL. Returns CGI_REQUEST_OK; CGI_REQUEST_ERROR_INVALID_ARGUMENT for a
 * NULL request (nothing touched); CGI_REQUEST_ERROR_ALREADY_PARSED when the
 * request already holds pairs (nothing changed). */
VELQUARIN_API CgiRequestResult
cgi_request_parse(CgiRequest *request) VELQUARIN_NOEXCEPT;

/* Value of the first pair whose key equals key exactly (two NULLs are
 * equal). Borrowed from the request. NULL for a NULL request, no match, or
 * a matching pair whose value did not decode. */
VELQUARIN_API const char *
cgi_request_get_value(const CgiRequest *request, const char *key) VELQUARIN_NOEXCEPT;

/* ---- The record --------------------------------------------------------- */

/* Releases the record; NULL does nothing. The body and every key and value
 * are overwritten with zeros first. */
VELQUARIN_API void
cgi_request_free(CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The accessors below each return one field, borrowed from the record; a
 * NULL request gives the value named. */

/* The method; CGI_REQUEST_METHOD_NONE for a NULL request. */
VELQUARIN_API CgiRequestMethod
cgi_request_get_method(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The classified CONTENT_TYPE; CGI_CONTENT_TYPE_OTHER for a NULL request. */
VELQUARIN_API CgiContentType
cgi_request_get_content_type(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The copy of CONTENT_TYPE, "" when it was absent; NULL for a NULL
 * request. */
VELQUARIN_API const char *
cgi_request_get_content_type_str(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The copy of QUERY_STRING, "" when it was absent; NULL for a NULL
 * request. */
VELQUARIN_API const char *
cgi_request_get_query_str(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The number of body bytes; 0 for a NULL request. */
VELQUARIN_API uint64_t
cgi_request_get_data_length(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The body bytes plus a NUL; may hold NUL bytes: use the data length. NULL
 * for a NULL request and until the body has been read. */
VELQUARIN_API const char *
cgi_request_get_data(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* The list of CgiRequestPair; do not modify or free it. NULL for a NULL
 * request and while there are no pairs. */
VELQUARIN_API GList *
cgi_request_get_parsed_data(const CgiRequest *request) VELQUARIN_NOEXCEPT;

/* ---- Response ----------------------------------------------------------- */

/* printf to descriptor 1, after flushing what the program left in stdout's
 * buffer; every byte is handed to the OS before the call returns (through
 * signals and a non-blocking descriptor). Returns the bytes printed; -1
 * when they could not all be handed over (full disk, closed descriptor, a
 * reader gone while SIGPIPE is ignored) or the text exceeds INT_MAX bytes;
 * 0 for a NULL format (nothing printed or flushed). */
VELQUARIN_API int
cgi_response_print(const char *format, ...) VELQUARIN_NOEXCEPT VELQUARIN_PRINTF(1, 2);

/* "Status: <status>\r\n"; NULL means "200 OK". Returns as
 * cgi_response_print(); -1, printing nothing, when status holds a control
 * byte other than a tab (CR and LF among them, so request data cannot add
 * header lines), or the line would exceed INT_MAX bytes. */
VELQUARIN_API int
cgi_response_print_status(const char *status) VELQUARIN_NOEXCEPT;

/* "Content-Type: <type>\r\n". NULL prints nothing and returns 0; a type
 * holding a control byte other than a tab, or a line over INT_MAX bytes,
 * prints nothing and returns -1. */
VELQUARIN_API int
cgi_response_print_content_type(const char *content_type) VELQUARIN_NOEXCEPT;

/* "Content-Length: <length>\r\n", the whole unsigned range in decimal.
 * Returns as cgi_response_print(). */
VELQUARIN_API int
cgi_response_print_content_length(unsigned long length) VELQUARIN_NOEXCEPT;

/* "\r\n", the blank line that ends the header. Returns 2 on success, -1
 * as cgi_response_print(). */
VELQUARIN_API int
cgi_response_print_crlf(void) VELQUARIN_NOEXCEPT;

/* The text escaped by cgi_util_str_htmlescape(); the escaped copy is wiped
 * and released. NULL prints nothing and returns 0; -1, printing nothing,
 * when the escaped copy cannot be allocated or would exceed INT_MAX bytes;
 * otherwise returns as cgi_response_print() (0 and a flush for ""). */
VELQUARIN_API int
cgi_response_print_html_escaped(const char *text) VELQUARIN_NOEXCEPT;

/* ---- String utilities --------------------------------------------------- */

/* Sets the first count bytes of buffer to zero (a fill the compiler cannot
 * drop), then g_free()s it. NULL does nothing. count must not exceed the
 * buffer's size. Accepts anything g_free() accepts. */
VELQUARIN_API void
cgi_util_zero_free(void *buffer, size_t count) VELQUARIN_NOEXCEPT;

/* cgi_util_zero_free(str, strlen(str)); NULL does nothing. */
VELQUARIN_API void
cgi_util_zero_free_str(char *str) VELQUARIN_NOEXCEPT;

/* Form decoding: '+' becomes a space, %XX the byte XX. Only escapes up to
 * %7F are accepted: browsers send non-ASCII text as %80-%FF escapes, and
 * such text gives NULL. An escaped %00 ends the result (decoding still
 * checks the rest). Returns a new string the caller releases with
 * cgi_util_zero_free_str(); NULL for a NULL text, an invalid escape or no
 * memory. */
VELQUARIN_API char *
cgi_util_str_urldecode(const char *text) VELQUARIN_NOEXCEPT VELQUARIN_NEW_STRING;

/* Form encoding: space becomes '+', A-Z a-z 0-9 and !()*-._ stay, every
 * other byte becomes %xx (lower-case hex). Returns a new string the caller
 * releases with cgi_util_zero_free_str(); NULL for a NULL text or no
 * memory. */
VELQUARIN_API char *
cgi_util_str_urlencode(const char *text) VELQUARIN_NOEXCEPT VELQUARIN_NEW_STRING;

/* HTML escaping: & < > " ' become &amp; &lt; &gt; &quot; &#x27;; a line
 * feed becomes "<br/>" followed by a line feed; CR and backspace are
 * dropped; every other byte stays. Returns a new string the caller
 * releases with cgi_util_zero_free_str(); NULL for a NULL text or no
 * memory. */
VELQUARIN_API char *
cgi_util_str_htmlescape(const char *text) VELQUARIN_NOEXCEPT VELQUARIN_NEW_STRING;

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* VELQUARIN_H */
