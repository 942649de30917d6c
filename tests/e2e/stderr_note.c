/* SPDX-License-Identifier: ISC */
/* Writes a note holding its query string to standard error, then answers
 * 200: the end-to-end run looks for the note where the server is said to
 * put a program's standard error. */
#include <stdio.h>
#include <stdlib.h>

#include <velquarin-web.h>

static int answer(void)
{
    const char *query = getenv("QUERY_STRING");
    fprintf(stderr, "stderr note %s\n", query != NULL ? query : "");
    fputs("Content-Type: text/plain\r\n\r\nnoted\n", stdout);
    return fflush(stdout) == 0 && fflush(stderr) == 0 ? 0 : 1;
}

/* Once under CGI, request after request under FastCGI. */
int main(void)
{
    while (vq_fcgi_accept() >= 0)
        vq_fcgi_set_exit_status(answer());
    return 0;
}
