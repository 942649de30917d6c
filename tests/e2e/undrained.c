/* SPDX-License-Identifier: ISC */
/* A control for the body-draining rows: answers 405 at once and leaves
 * the request body unread, which the example programs never do. */
#include <stdio.h>

#include <velquarin-web.h>

static int answer(void)
{
    fputs("Status: 405 Method Not Allowed\r\nContent-Type: text/plain\r\n\r\n"
          "The body was left unread.\n",
          stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}

/* Once under CGI, request after request under FastCGI. */
int main(void)
{
    while (vq_fcgi_accept() >= 0)
        vq_fcgi_set_exit_status(answer());
    return 0;
}
