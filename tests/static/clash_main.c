/* SPDX-License-Identifier: ISC */
/* A program that defines, as its own functions, every internal name of the
 * libraries it links statically (clash_names.c), then uses the libraries:
 * reads and parses a POST body from stdin, transforms strings and prints a
 * response. It must build (no name defined twice), get the libraries' own
 * results (none of the library's calls reached a definition here), and its
 * own names must still be its own. Prints the response, then a summary on
 * stderr; exit status 0 only when all holds. */
#include <stdio.h>
#include <string.h>

#include <velquarin.h>

#include "clash_names.h"

static int faults;

static void expect_text(const char *what, const char *have, const char *want)
{
    if (have == NULL || strcmp(have, want) != 0) {
        fprintf(stderr, "archive_clash: %s: have \"%s\", want \"%s\"\n", what,
                have != NULL ? have : "(null)", want);
        ++faults;
    }
}

int main(void)
{
    CgiRequest *request = NULL;
    if (cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_POST) != CGI_REQUEST_OK ||
        cgi_request_parse(request) != CGI_REQUEST_OK) {
        fprintf(stderr, "archive_clash: the request was not read and parsed\n");
        cgi_request_free(request);
        return 1;
    }
    expect_text("value of a", cgi_request_get_value(request, "a"), "1");
    expect_text("value of b", cgi_request_get_value(request, "b"), "x&y <z>");

    char *encoded = cgi_util_str_urlencode("x&y <z>");
    char *decoded = cgi_util_str_urldecode("x%26y+%3Cz%3E");
    char *escaped = cgi_util_str_htmlescape("x&y <z>");
    expect_text("urlencode", encoded, "x%26y+%3cz%3e");
    expect_text("urldecode", decoded, "x&y <z>");
    expect_text("htmlescape", escaped, "x&amp;y &lt;z&gt;");
    cgi_util_zero_free_str(encoded);
    cgi_util_zero_free_str(decoded);
    cgi_util_zero_free_str(escaped);

    int printed = cgi_response_print_status(NULL) + cgi_response_print_content_type("text/plain") +
                  cgi_response_print_crlf() +
                  cgi_response_print("b is %s\n", cgi_request_get_value(request, "b"));
    if (printed != 16 + 26 + 2 + 13) {
        fprintf(stderr, "archive_clash: the response took %d bytes, want 57\n", printed);
        ++faults;
    }
    cgi_request_free(request);
    fflush(stdout);

    if (clash_calls != 0) {
        fprintf(stderr, "archive_clash: the libraries called %u of the program's definitions\n",
                clash_calls);
        ++faults;
    }
    for (unsigned i = 0; i < clash_name_count; ++i) {
        const unsigned before = clash_calls;
        clash_definitions[i]();
        if (clash_calls != before + 1) {
            fprintf(stderr, "archive_clash: %s is not the program's own\n", clash_names[i]);
            ++faults;
        }
    }
    fprintf(stderr, "archive_clash: %u internal names defined by the program, %d faults\n",
            clash_name_count, faults);
    return faults == 0 ? 0 : 1;
}
