/* SPDX-License-Identifier: ISC */
/* An out-of-tree CGI program built against the installed companion
 * library with pkg-config: one header of its own, one refused. */
#include <velquarin-web.h>

int main(void)
{
    cgi_response_print_status(NULL);
    vq_response_print_header("X-Frame-Options", "DENY");
    if (vq_response_print_header("X-Note", "a\nb: c") != -1)
        return 1;
    cgi_response_print_crlf();
    return 0;
}
