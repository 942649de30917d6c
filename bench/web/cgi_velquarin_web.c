/* SPDX-License-Identifier: ISC */
/* The same GET answer as bench/request/cgi_velquarin.c, its form read as UTF-8
 * text through the companion library. */
#include <velquarin-web.h>

int main(void)
{
    CgiRequest *request = NULL;
    if (cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_GET) != CGI_REQUEST_OK)
        return 1;
    VqForm *form = NULL;
    if (vq_form_parse(request, NULL, &form) != VQ_OK)
        return 1;
    const char *name = vq_form_get(form, "name");

    cgi_response_print_status(NULL);
    cgi_response_print_content_type("text/plain");
    cgi_response_print_crlf();
    cgi_response_print("Hello %s\n", name != NULL ? name : "");

    vq_form_free(form);
    cgi_request_free(request);
    return 0;
}
