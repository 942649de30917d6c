/* SPDX-License-Identifier: ISC */
/* The public header compiled as C99 and every function called from C: a
 * GET request is read, parsed and answered, the string utilities round
 * trip, and the NULL answers hold. Exits non-zero on the first mismatch. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velquarin.h"

/* Drives the public API from plain C and turns the outcome into an exit status. CHECK counts a
   mismatch and lets the run go on, so one run can report several failures. The request cycle feeds
   the library through environment variables, while the NULL, string and response groups need no
   set-up. */
static int failures = 0;

/* Evaluates cond once, so a call with side effects such as cgi_request_parse() can stand inside
   it. The do/while makes the macro one statement that takes its own semicolon. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* NULL on either side counts as a mismatch, even NULL against NULL, so a getter that returns NULL
   fails its check instead of reaching strcmp(). */
static int same(const char *a, const char *b)
{
    return a != NULL && b != NULL && strcmp(a, b) == 0;
}

static void request_cycle(void)
{
    CgiRequest *request = NULL;
    const CgiRequestPair *first;

    /* These stay set for the whole process: the later reads below see the same GET request. */
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("CONTENT_TYPE", "text/plain", 1);
    setenv("QUERY_STRING", "name=C+caller&x=%41", 1);

    CHECK(cgi_request_read_headers(&request) == CGI_REQUEST_OK);
    /* Data is NULL until the body step has run; after it, a GET has an empty string of length 0. */
    CHECK(cgi_request_get_data(request) == NULL);
    CHECK(cgi_request_read_body_restricted(&request, &CGI_REQUEST_RESTRICT_GET) == CGI_REQUEST_OK);
    CHECK(cgi_request_get_method(request) == CGI_REQUEST_METHOD_GET);
    CHECK(cgi_request_get_content_type(request) == CGI_CONTENT_TYPE_TEXT_PLAIN);
    CHECK(same(cgi_request_get_content_type_str(request), "text/plain"));
    CHECK(same(cgi_request_get_query_str(request), "name=C+caller&x=%41"));
    CHECK(cgi_request_get_data_length(request) == 0);
    CHECK(same(cgi_request_get_data(request), ""));

    CHECK(cgi_request_parse(request) == CGI_REQUEST_OK);
    /* A request is parsed once; the second call reports that and the pairs checked below are still
       there. */
    CHECK(cgi_request_parse(request) == CGI_REQUEST_ERROR_ALREADY_PARSED);
    CHECK(same(cgi_request_get_value(request, "name"), "C caller"));
    CHECK(same(cgi_request_get_value(request, "x"), "A"));
    CHECK(g_list_length(cgi_request_get_parsed_data(request)) == 2);
    /* The list keeps the order of the query, so its head is "name", not "x". */
    first = (const CgiRequestPair *)cgi_request_get_parsed_data(request)->data;
    CHECK(same(first->key, "name"));
    cgi_request_free(request);

    request = NULL;
    CHECK(cgi_request_read(&request) == CGI_REQUEST_OK);
    cgi_request_free(request);

    /* The environment still says GET, so a POST-only read is refused, and the pointer must stay
       NULL with nothing to free. */
    request = NULL;
    CHECK(cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_POST) ==
          CGI_REQUEST_ERROR_METHOD);
    CHECK(request == NULL);
    CHECK(CGI_REQUEST_RESTRICT_DEFAULTS.method == CGI_REQUEST_METHOD_NONE);
    /* 4 MiB: 4 * 1024 * 1024. */
    CHECK(CGI_REQUEST_RESTRICT_DEFAULTS.max_content_length == 4194304);
    CHECK(cgi_request_read(NULL) == CGI_REQUEST_ERROR_INVALID_ARGUMENT);
}

static void null_answers(void)
{
    CHECK(cgi_request_get_method(NULL) == CGI_REQUEST_METHOD_NONE);
    CHECK(cgi_request_get_content_type(NULL) == CGI_CONTENT_TYPE_OTHER);
    CHECK(cgi_request_get_content_type_str(NULL) == NULL);
    CHECK(cgi_request_get_query_str(NULL) == NULL);
    CHECK(cgi_request_get_data_length(NULL) == 0);
    CHECK(cgi_request_get_data(NULL) == NULL);
    CHECK(cgi_request_get_parsed_data(NULL) == NULL);
    CHECK(cgi_request_get_value(NULL, "x") == NULL);
    CHECK(cgi_request_parse(NULL) == CGI_REQUEST_ERROR_INVALID_ARGUMENT);
    /* The releases return nothing to compare; they pass by returning, even with a length of 100
       beside a NULL pointer. */
    cgi_request_free(NULL);
    cgi_util_zero_free(NULL, 100);
    cgi_util_zero_free_str(NULL);
    CHECK(cgi_util_str_urldecode(NULL) == NULL);
    CHECK(cgi_util_str_urlencode(NULL) == NULL);
    CHECK(cgi_util_str_htmlescape(NULL) == NULL);
}

static void strings(void)
{
    /* The space becomes '+' and '&' becomes %26; decoding that result must give back the input. */
    char *encoded = cgi_util_str_urlencode("a b&c");
    char *decoded = cgi_util_str_urldecode(encoded);
    char *escaped = cgi_util_str_htmlescape("<a>");
    void *block = g_malloc0(16);

    CHECK(same(encoded, "a+b%26c"));
    CHECK(same(decoded, "a b&c"));
    CHECK(same(escaped, "&lt;a&gt;"));
    cgi_util_zero_free_str(encoded);
    cgi_util_zero_free_str(decoded);
    cgi_util_zero_free_str(escaped);
    /* A raw block carries no length, so the caller passes the size it allocated. */
    cgi_util_zero_free(block, 16);
}

static void response(void)
{
    /* stdout goes to CTest's log; the counts are what is checked. */
    CHECK(cgi_response_print_status(NULL) == 16);
    /* The counts include the line end: "Content-Type: " is 14, "text/plain" 10 and CRLF 2, which
       makes 26. */
    CHECK(cgi_response_print_content_type("text/plain") == 26);
    CHECK(cgi_response_print_content_length(3) == 19);
    CHECK(cgi_response_print_crlf() == 2);
    CHECK(cgi_response_print("%s", "ok\n") == 3);
    /* Counted after escaping: "&lt;" and "&gt;" are 4 each and "<br/>\n" is 6. */
    CHECK(cgi_response_print_html_escaped("<>\n") == 14);
}

int main(void)
{
    request_cycle();
    null_answers();
    strings();
    response();
    if (failures != 0)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
