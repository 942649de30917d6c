/* SPDX-License-Identifier: ISC */
/* The same GET answer as cgi_glib_only.c, through velquarin. */
#include <velquarin.h>

int main(void)
{
    CgiRequest *request = NULL;
    /* Anything but CGI_REQUEST_OK ends the program with status 1 before the answer; request_driver
       and spawn_driver count such an exit as a failed run. */
    if (cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_GET) != CGI_REQUEST_OK)
        return 1;
    cgi_request_parse(request);
    const char *name = cgi_request_get_value(request, "name");

    cgi_response_print_status(NULL);
    cgi_response_print_content_type("text/plain");
    cgi_response_print_crlf();
    cgi_response_print("Hello %s\n", name != NULL ? name : "");

    cgi_request_free(request);
    return 0;
}
