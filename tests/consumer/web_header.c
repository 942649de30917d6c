/* SPDX-License-Identifier: ISC */
/* An out-of-tree CGI program built against the installed companion
 * library with pkg-config: one header of its own, one refused, and the
 * request's session cookie set again. */
#include <velquarin-web.h>

int main(void)
{
    cgi_response_print_status(NULL);
    vq_response_print_header("X-Frame-Options", "DENY");
    VqCookies *cookies = NULL;
    if (vq_cookies_read(&cookies, NULL) != VQ_OK)
        return 1;
    const char *session = vq_cookies_get(cookies, "__Host-sid");
    if (session != NULL)
        vq_response_print_cookie("__Host-sid", session, NULL);
    vq_cookies_free(cookies);
    if (vq_response_print_header("X-Note", "a\nb: c") != -1)
        return 1;
    cgi_response_print_crlf();
    return 0;
}
