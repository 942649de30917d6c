/* SPDX-License-Identifier: ISC */
/* An out-of-tree CGI program built against the installed library with
 * pkg-config: reads a POST form and answers with an HTML greeting. */
#include <velquarin.h>

int main(void)
{
    CgiRequest *request = NULL;
    CgiRequestResult result = cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_POST);
    if (result != CGI_REQUEST_OK) {
        cgi_response_print_status("400 Bad Request");
        cgi_response_print_content_type("text/plain");
        cgi_response_print_crlf();
        cgi_response_print("read failed: %d\n", (int)result);
        return 0;
    }
    if (cgi_request_parse(request) != CGI_REQUEST_OK) {
        cgi_request_free(request);
        return 1;
    }

    const char *name = cgi_request_get_value(request, "name");
    char *link = cgi_util_str_urlencode(name);
    cgi_response_print_status(NULL);
    cgi_response_print_content_type("text/html");
    cgi_response_print_crlf();
    cgi_response_print("<p>Hello, ");
    cgi_response_print_html_escaped(name);
    cgi_response_print("</p>\n<a href=\"?name=%s\">again</a>\n", link != NULL ? link : "");
    cgi_util_zero_free_str(link);
    cgi_request_free(request);
    return 0;
}
