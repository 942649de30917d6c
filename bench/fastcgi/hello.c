/* SPDX-License-Identifier: ISC */
/* The benchmarks' page: a small GET read, parsed and answered through the
 * core, the same program under CGI (through fcgiwrap) and as a FastCGI
 * responder. */
#include <velquarin-web.h>
#include <velquarin.h>

/* The core's own work for one request: what the transport is measured
 * against. Not static, so callgrind can name it. */
void serve_request(void);

void serve_request(void)
{
    CgiRequest *request = NULL;
    if (cgi_request_read(&request) != CGI_REQUEST_OK) {
        cgi_response_print_status("400 Bad Request");
        cgi_response_print_content_type("text/plain");
        cgi_response_print_crlf();
        return;
    }
    cgi_request_parse(request);
    const char *name = cgi_request_get_value(request, "name");
    cgi_response_print_status(NULL);
    cgi_response_print_content_type("text/html; charset=utf-8");
    cgi_response_print_crlf();
    cgi_response_print("<!DOCTYPE html>\n<title>hello</title>\n<p>Hello, ");
    cgi_response_print_html_escaped(name != NULL ? name : "world");
    cgi_response_print("!</p>\n");
    cgi_request_free(request);
}

int main(void)
{
    while (vq_fcgi_accept() >= 0)
        serve_request();
    return 0;
}
