/* Peak RSS of a CGI program in C that reads a 4 MiB POST body of 1M tiny
 * pairs ("a=1&" repeated) from standard input and parses it. The body is
 * written to a temporary file first and becomes standard input, so the
 * peak holds only the program and what the library keeps: the body and
 * the pairs. Prints the peak in KiB. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <velquarin.h>

enum { kBodySize = 4 << 20 };

int main(void)
{
    FILE *file = tmpfile();
    if (file == NULL)
        return 1;
    for (int i = 0; i < kBodySize / 4; ++i)
        if (fputs("a=1&", file) == EOF)
            return 1;
    if (fflush(file) != 0 || fseek(file, 0, SEEK_SET) != 0 || dup2(fileno(file), STDIN_FILENO) < 0)
        return 1;
    char length[16];
    snprintf(length, sizeof length, "%d", kBodySize);
    if (setenv("REQUEST_METHOD", "POST", 1) != 0 || setenv("CONTENT_LENGTH", length, 1) != 0)
        return 1;

    CgiRequest *request = NULL;
    if (cgi_request_read(&request) != CGI_REQUEST_OK)
        return 1;
    cgi_request_parse(request);
    if (g_list_length(cgi_request_get_parsed_data(request)) != kBodySize / 4)
        return 1;
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 1;
    printf("%ld\n", usage.ru_maxrss);
    cgi_request_free(request);
    return 0;
}
