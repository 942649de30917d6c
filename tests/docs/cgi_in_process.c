/* SPDX-License-Identifier: ISC */
/* A CGI request handed to code in this process. */
#include "cgi_in_process.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void set_or_unset(const char *name, const char *value)
{
    /* An empty value still sets the variable; only NULL removes it, along with what an earlier
       request left there. */
    if (value != NULL)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void set_cgi_request(Cgi cgi)
{
    size_t size = cgi.body != NULL ? strlen(cgi.body) : 0;
    char length[32];
    snprintf(length, sizeof length, "%zu", size);
    set_or_unset("REQUEST_METHOD", cgi.method);
    set_or_unset("CONTENT_TYPE", cgi.content_type);
    set_or_unset("QUERY_STRING", cgi.query);
    set_or_unset("CONTENT_LENGTH", cgi.body != NULL ? length : NULL);

    int ends[2];
    /* The whole body is written before anything reads, so one larger than the pipe's buffer would
       block here. */
    if (pipe(ends) != 0 || (size > 0 && write(ends[1], cgi.body, size) != (ssize_t)size)) {
        perror("cgi_in_process");
        exit(2);
    }
    /* With no write end left open, the reader meets end of file after the body. */
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    /* An end-of-file mark from the previous request would otherwise stay on stdin. */
    clearerr(stdin);
}
