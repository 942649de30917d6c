/* SPDX-License-Identifier: ISC */
/* The C side of the comparison: what a careful C program writes. */
#include <velquarin.h>

#include "answer.h"

/* A null topic, key or value prints as "?", while an empty string stays empty. */
static const char *or_mark(const char *text)
{
    return text != NULL ? text : "?";
}

void answer_request_c(void)
{
    CgiRequest *request = NULL;
    /* A failed read still sends a complete header block: the status, then the blank line that ends
       it. */
    if (cgi_request_read(&request) != CGI_REQUEST_OK) {
        cgi_response_print_status("400 Bad Request");
        cgi_response_print_crlf();
        return;
    }
    /* The lookups and the list walk below read the pairs this call stores, so it has to come
       first. */
    cgi_request_parse(request);
    const char *name = cgi_request_get_value(request, "name");
    const char *topic = cgi_request_get_value(request, "topic");

    cgi_response_print_status(NULL);
    cgi_response_print_content_type("text/html; charset=utf-8");
    cgi_response_print("%s: %s\r\n", "Cache-Control", "no-store");
    cgi_response_print_crlf();
    cgi_response_print("<p>Hello, ");
    cgi_response_print_html_escaped(name != NULL ? name : "stranger");
    cgi_response_print("</p>\n<p>Topic: ");
    cgi_response_print_html_escaped(or_mark(topic));
    cgi_response_print("</p>\n<ul>\n");
    for (GList *link = cgi_request_get_parsed_data(request); link != NULL; link = link->next) {
        const CgiRequestPair *pair = link->data;
        cgi_response_print("<li>");
        cgi_response_print_html_escaped(or_mark(pair->key));
        cgi_response_print(" = ");
        cgi_response_print_html_escaped(or_mark(pair->value));
        cgi_response_print("</li>\n");
    }
    cgi_response_print("</ul>\n");
    /* Last, because the list walked above goes with the request, and its pairs with it. */
    cgi_request_free(request);
}

void transform_c(const char *text)
{
    /* Each result goes straight into its release, so no two of the three are held at once, and the
       next call can reuse the block just freed. */
    cgi_util_zero_free_str(cgi_util_str_urldecode(text));
    cgi_util_zero_free_str(cgi_util_str_urlencode(text));
    cgi_util_zero_free_str(cgi_util_str_htmlescape(text));
}
