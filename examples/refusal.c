/* SPDX-License-Identifier: ISC */
/* Answering a request whose reading failed. */
#include "refusal.h"

#include <stdbool.h>
#include <stdlib.h>

#include "drain_body.h"

/* How long the drain waits for a byte before it gives up on the client. */
enum { DRAIN_IDLE_MS = 2000 };

/* True when text is what the library takes for a number above limit:
 * optional leading white space and '+', then base-10 digits and nothing
 * else. A value past the 64-bit range counts as above any limit. */
static bool is_number_above(const char *text, int64_t limit)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (*text == '+')
        ++text;
    if (*text < '0' || *text > '9')
        return false;

    uint64_t value = 0;
    bool overflow = false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        unsigned digit = (unsigned)(*text - '0');
        if (value > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    return overflow || limit < 0 || value > (uint64_t)limit;
}

Refusal refusal_for(CgiRequestResult result, const char *content_length, int64_t limit)
{
    switch (result) {
    case CGI_REQUEST_ERROR_METHOD:
        return (Refusal){"405 Method Not Allowed", "This page answers GET and POST only.\n"};
    case CGI_REQUEST_ERROR_CONTENT_LENGTH:
        /* An empty value means no body too: nginx passes one for a POST
         * that came without a length. */
        if (content_length == NULL || content_length[0] == '\0')
            return (Refusal){"411 Length Required", "A POST needs a Content-Length.\n"};
        if (is_number_above(content_length, limit))
            return (Refusal){"413 Content Too Large", "The request body is too large.\n"};
        return (Refusal){"400 Bad Request", "The Content-Length is not a valid length.\n"};
    case CGI_REQUEST_ERROR_READ:
        return (Refusal){"400 Bad Request", "The request body ended before its Content-Length.\n"};
    default:
        return (Refusal){"500 Internal Server Error", "The request could not be read.\n"};
    }
}

void answer_refused_read(CgiRequestResult result, int64_t limit, uint64_t drain_limit)
{
    const char *content_length = getenv("CONTENT_LENGTH");
    Refusal refusal = refusal_for(result, content_length, limit);

    drain_request_body((size_t)drain_limit, DRAIN_IDLE_MS);

    cgi_response_print_status(refusal.status);
    if (result == CGI_REQUEST_ERROR_METHOD)
        cgi_response_print("Allow: GET, POST\r\n");
    cgi_response_print_content_type("text/plain; charset=utf-8");
    cgi_response_print_crlf();
    cgi_response_print("%s", refusal.message);
}
