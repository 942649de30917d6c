/* SPDX-License-Identifier: ISC */
/* The C snippets of velquarin(7), copied out of man/man7/velquarin.7 by
 * CMake, on the requests the guide says they handle, and the library's own
 * behaviour that each works around. Requests are read in this process: the CGI
 * variables in the environment, the body through a pipe on fd 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <glib.h>
#include <velquarin.h>

#include "cgi_in_process.h"

#include "form_is_urlencoded.c"
#include "print_html_text_escaped.c"
#include "read_request_head_as_get.c"

static int failures;

/* The do/while wrapper makes the macro a single statement, so it can follow an if without braces,
   as in test_read_request_head_as_get. A failure is counted and the test goes on; __LINE__ is the
   line of the use. */
#define EXPECT(condition, ...)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            printf("FAIL line %d: ", __LINE__);                                                    \
            printf(__VA_ARGS__);                                                                   \
            putchar('\n');                                                                         \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

/* A failed read is counted here, so callers just skip a NULL request. A request that is returned
   is theirs to free. */
static CgiRequest *read_request(Cgi cgi)
{
    set_cgi_request(cgi);
    CgiRequest *request = NULL;
    CgiRequestResult result = cgi_request_read(&request);
    EXPECT(result == CGI_REQUEST_OK, "cgi_request_read: have %d, want 0", (int)result);
    return request;
}

static void test_form_is_urlencoded(void)
{
    static const char multipart[] = "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n"
                                    "\r\nAnn\r\n--XyZ--\r\n";
    /* The rows vary the media type by a parameter, by letter case and by one extra letter, so
       neither a plain strcmp nor a prefix match would pass. The last row differs from the fifth
       only in its empty body. */
    static const struct {
        const char *content_type;
        const char *body;
        gboolean want;
    } rows[] = {
        {"application/x-www-form-urlencoded", "a=1", TRUE},
        {"application/x-www-form-urlencoded; charset=UTF-8", "a=1", TRUE},
        {"Application/X-WWW-Form-URLEncoded", "a=1", TRUE},
        {"application/x-www-form-urlencodedx", "a=1", FALSE},
        {"multipart/form-data; boundary=XyZ", multipart, FALSE},
        {"application/json", "{\"a\": 1}", FALSE},
        {NULL, "a=1", FALSE},
        {"multipart/form-data; boundary=XyZ", "", TRUE}, /* no body: the query counts */
    };
    for (size_t i = 0; i < G_N_ELEMENTS(rows); i++) {
        CgiRequest *request = read_request(
            (Cgi){.method = "POST", .content_type = rows[i].content_type, .body = rows[i].body});
        if (request == NULL)
            continue;
        gboolean have = form_is_urlencoded(request);
        EXPECT(have == rows[i].want, "row %zu (%s): have %d, want %d", i,
               rows[i].content_type != NULL ? rows[i].content_type : "no type", have, rows[i].want);
        cgi_request_free(request);
    }

    /* Why: a multipart body parses into one pair of garbage. */
    CgiRequest *request = read_request((Cgi){
        .method = "POST", .content_type = "multipart/form-data; boundary=XyZ", .body = multipart});
    /* The record is parsed first, since the pairs are what is examined. The field named "name"
       must not be found, although the body plainly carries it. */
    if (request != NULL) {
        cgi_request_parse(request);
        EXPECT(g_list_length(cgi_request_get_parsed_data(request)) == 1,
               "a multipart body gave %u pairs, velquarin(7) says one",
               g_list_length(cgi_request_get_parsed_data(request)));
        EXPECT(cgi_request_get_value(request, "name") == NULL,
               "the multipart field came out as a pair");
        cgi_request_free(request);
    }
}

/* What the snippet prints, caught on fd 1. */
static char *printed(const char *text, int *result)
{
    /* Text already buffered in stdout must go out to the real fd 1 now, or it would land in the
       sink and be taken for the snippet's output. */
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE *sink = tmpfile();
    if (saved < 0 || sink == NULL) {
        perror("capture");
        exit(2);
    }
    /* Redirection happens at the descriptor, so output is caught both from stdio and from direct
       writes to fd 1. */
    dup2(fileno(sink), STDOUT_FILENO);
    *result = print_html_text_escaped(text);
    /* This flush must come before fd 1 is restored; text still buffered would otherwise go to the
       real output and be missing from the capture. */
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    char buffer[4096];
    /* The duplicated descriptor shares its file offset with the sink, which therefore stands at
       the end of the captured text. */
    rewind(sink);
    /* One byte is kept for the terminating NUL, so at most 4095 bytes are compared. */
    size_t size = fread(buffer, 1, sizeof buffer - 1, sink);
    fclose(sink);
    buffer[size] = '\0';
    /* buffer ends with this call, so the caller gets a copy to release with g_free. */
    return g_strdup(buffer);
}

static void test_print_html_text_escaped(void)
{
    /* The text holds all five characters that HTML escapes, and a line feed that has to come
       through unchanged. */
    const char *text = "a<b> & \"q\" 'x'\nline 2";
    const char *want = "a&lt;b&gt; &amp; &quot;q&quot; &apos;x&apos;\nline 2";
    int result = 0;
    char *have = printed(text, &result);
    EXPECT(strcmp(have, want) == 0, "printed \"%s\", want \"%s\"", have, want);
    /* The return value is the number of bytes written after escaping, not the length of the input. */
    EXPECT(result == (int)strlen(want), "returned %d, want %zu", result, strlen(want));
    g_free(have);

    /* Why: the library's escaper adds <br/> at the line feed. */
    char *escaped = cgi_util_str_htmlescape(text);
    EXPECT(escaped != NULL && strstr(escaped, "<br/>\n") != NULL,
           "the library's escaper no longer adds <br/>: \"%s\"", escaped);
    /* This string comes from the library and goes back through its own wiping release, unlike the
       g_strdup copy above. */
    cgi_util_zero_free_str(escaped);
}

static void test_read_request_head_as_get(void)
{
    /* HEAD is the row where the two ways differ: refused by cgi_request_read, read as a GET
       through the snippet. PUT shows that the snippet lets no other method in. */
    static const struct {
        const char *method;
        CgiRequestResult plain; /* cgi_request_read */
        CgiRequestResult snippet;
        CgiRequestMethod read_as;
    } rows[] = {
        {"HEAD", CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_OK, CGI_REQUEST_METHOD_GET},
        {"GET", CGI_REQUEST_OK, CGI_REQUEST_OK, CGI_REQUEST_METHOD_GET},
        {"PUT", CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_METHOD_NONE},
    };
    for (size_t i = 0; i < G_N_ELEMENTS(rows); i++) {
        for (int through_snippet = 0; through_snippet < 2; through_snippet++) {
            /* The request is set up anew for both passes, so the second does not depend on what
               the first left in the environment or on fd 0. */
            set_cgi_request((Cgi){.method = rows[i].method, .query = "a=1"});
            CgiRequest *request = NULL;
            CgiRequestResult result =
                through_snippet ? read_request_head_as_get(&request) : cgi_request_read(&request);
            CgiRequestResult want = through_snippet ? rows[i].snippet : rows[i].plain;
            EXPECT(result == want, "%s%s: have %d, want %d", rows[i].method,
                   through_snippet ? " through the snippet" : "", (int)result, (int)want);
            /* The method is compared only for the snippet, and only when a record came back, so a
               refusal without one is judged by its result code alone. */
            if (through_snippet && request != NULL)
                EXPECT(cgi_request_get_method(request) == rows[i].read_as, "%s read as method %d",
                       rows[i].method, (int)cgi_request_get_method(request));
            cgi_request_free(request);
        }
    }
}

int main(void)
{
    test_form_is_urlencoded();
    test_print_html_text_escaped();
    test_read_request_head_as_get();
    if (failures == 0)
        printf("every snippet of velquarin(7) does what the guide says\n");
    return failures == 0 ? 0 : 1;
}
