/* SPDX-License-Identifier: ISC */
/* Peak RSS of a CGI program in C that reads a 4 MiB POST body from
 * standard input and parses it. The body is written to a temporary file
 * first and becomes standard input, so the peak holds only the program and
 * what the library keeps: the body and the pairs. Prints the peak in KiB.
 *   parse_rss [shape [read-only]]
 * The shape names one of the bodies below (tiny when absent); read-only
 * stops after the read, so the same process without the parser gives the
 * baseline that the parser's share is measured from. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <velquarin.h>

enum { kBodySize = 4 << 20 };

/* A body is its prefix, then its unit as often as it fits whole, then 'x'
 * up to the size. The last two fields say what a parse must give. */
typedef struct {
    const char *name;
    const char *prefix;
    const char *unit;
    size_t pairs;
    size_t last_value_length;
} BodyShape;

static const BodyShape kShapes[] = {
    {"tiny", "", "a=1&", kBodySize / 4, 1},
    {"empty", "", "=&", kBodySize / 2, 0},
    {"long_value", "v=", "x", 1, kBodySize - 2},
    /* Each escape decodes to one byte; the padding stays as it is. */
    {"escape_run", "v=", "%41", 1, (kBodySize - 2) / 3 + (kBodySize - 2) % 3},
};

static const BodyShape *find_shape(const char *name)
{
    for (size_t i = 0; i < sizeof kShapes / sizeof kShapes[0]; ++i)
        if (strcmp(kShapes[i].name, name) == 0)
            return &kShapes[i];
    return NULL;
}

/* Written through stdio a unit at a time, so no copy of the body is ever
 * resident in this process. */
static int write_body(FILE *file, const BodyShape *shape)
{
    if (fputs(shape->prefix, file) == EOF)
        return -1;
    const size_t unit_length = strlen(shape->unit);
    size_t written = strlen(shape->prefix);
    for (; written + unit_length <= kBodySize; written += unit_length)
        if (fputs(shape->unit, file) == EOF)
            return -1;
    for (; written < kBodySize; ++written)
        if (fputc('x', file) == EOF)
            return -1;
    return 0;
}

static int parsed_as_expected(const CgiRequest *request, const BodyShape *shape)
{
    GList *pairs = cgi_request_get_parsed_data(request);
    if (g_list_length(pairs) != shape->pairs)
        return 0;
    const CgiRequestPair *last = g_list_last(pairs)->data;
    return last->value != NULL && strlen(last->value) == shape->last_value_length;
}

int main(int argc, char **argv)
{
    const BodyShape *shape = find_shape(argc > 1 ? argv[1] : "tiny");
    const int read_only = argc > 2 && strcmp(argv[2], "read-only") == 0;
    if (shape == NULL || argc > 3 || (argc > 2 && !read_only)) {
        fputs("usage: parse_rss [tiny|empty|long_value|escape_run [read-only]]\n", stderr);
        return 2;
    }

    FILE *file = tmpfile();
    if (file == NULL || write_body(file, shape) != 0)
        return 1;
    if (fflush(file) != 0 || fseek(file, 0, SEEK_SET) != 0 || dup2(fileno(file), STDIN_FILENO) < 0)
        return 1;
    char length[16];
    snprintf(length, sizeof length, "%d", kBodySize);
    if (setenv("REQUEST_METHOD", "POST", 1) != 0 || setenv("CONTENT_LENGTH", length, 1) != 0)
        return 1;

    CgiRequest *request = NULL;
    if (cgi_request_read(&request) != CGI_REQUEST_OK || request->data_length != kBodySize)
        return 1;
    if (!read_only) {
        cgi_request_parse(request);
        if (!parsed_as_expected(request, shape))
            return 1;
    }
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 1;
    printf("%ld\n", usage.ru_maxrss);
    cgi_request_free(request);
    return 0;
}
