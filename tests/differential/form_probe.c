/* SPDX-License-Identifier: ISC */
/* The library's side of the form differential: for each line of a file,
 * a hex-encoded query string, the core reads a GET with it as its
 * QUERY_STRING and both UTF-8 form parses run on that record. Per input,
 * two lines: "strict" and "lossy", then each field as KEY:VALUE:STATUS,
 * the texts in hex and "-" for a refused side.
 *   form_probe INPUTS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <velquarin-web.h>

static int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The line's hex digits as bytes, in place; -1 for a malformed line. */
static long unhex(char *line)
{
    size_t n = strcspn(line, "\n");
    if (n % 2 != 0)
        return -1;
    for (size_t i = 0; i < n; i += 2) {
        const int high = hex_value(line[i]);
        const int low = hex_value(line[i + 1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return -1;
        line[i / 2] = (char)(high * 16 + low);
    }
    line[n / 2] = '\0';
    return (long)(n / 2);
}

static void put_text(const char *text, size_t length)
{
    if (text == NULL) {
        putchar('-');
        return;
    }
    for (size_t i = 0; i < length; ++i)
        printf("%02x", (unsigned char)text[i]);
}

static int put_form(const char *mode, const CgiRequest *request,
                    VqResult (*parse)(const CgiRequest *, const VqFormLimits *, VqForm **))
{
    static const VqFormLimits unlimited = {(size_t)-1, (size_t)-1, (size_t)-1};
    VqForm *form = NULL;
    if (parse(request, &unlimited, &form) != VQ_OK)
        return 1;
    fputs(mode, stdout);
    for (size_t i = 0; i < vq_form_count(form); ++i) {
        const VqFormField *field = vq_form_field(form, i);
        putchar('\t');
        put_text(field->key, field->key_length);
        putchar(':');
        put_text(field->value, field->value_length);
        printf(":%d", (int)field->status);
    }
    putchar('\n');
    vq_form_free(form);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: form_probe INPUTS\n");
        return 2;
    }
    FILE *inputs = fopen(argv[1], "r");
    if (inputs == NULL) {
        perror(argv[1]);
        return 1;
    }
    static char line[1 << 16];
    setenv("REQUEST_METHOD", "GET", 1);
    while (fgets(line, sizeof line, inputs) != NULL) {
        if (unhex(line) < 0) {
            fprintf(stderr, "form_probe: a malformed input line\n");
            return 1;
        }
        setenv("QUERY_STRING", line, 1);
        CgiRequest *request = NULL;
        if (cgi_request_read(&request) != CGI_REQUEST_OK)
            return 1;
        if (put_form("strict", request, vq_form_parse) != 0 ||
            put_form("lossy", request, vq_form_parse_lossy) != 0)
            return 1;
        cgi_request_free(request);
    }
    fclose(inputs);
    return fflush(stdout) != 0;
}
