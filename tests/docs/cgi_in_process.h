/* SPDX-License-Identifier: ISC */
/* A CGI request handed to code in this process, as a server hands it to
 * a program: the variables in the environment and the body on fd 0. */
#ifndef VELQUARIN_TESTS_DOCS_CGI_IN_PROCESS_H
#define VELQUARIN_TESTS_DOCS_CGI_IN_PROCESS_H

/* NULL leaves a variable unset; a body sets CONTENT_LENGTH to its length. */
typedef struct {
    const char *method;
    const char *content_type;
    const char *query;
    const char *body;
} Cgi;

/* Sets the variables and puts the body on fd 0 through a pipe (bodies of
 * a few KiB at most). Exits the test program when the pipe fails. */
void set_cgi_request(Cgi cgi);

#endif
