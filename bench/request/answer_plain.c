/* SPDX-License-Identifier: ISC */
/* The floor: the same GET answer as cgi_velquarin.c from C alone, the
 * query's "name" found and decoded by hand, linked statically. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Decodes the value of "name" from query into out (size bytes). */
static void find_name(const char *query, char *out, size_t size)
{
    out[0] = '\0';
    for (const char *pair = query; pair != NULL && *pair != '\0';) {
        const char *end = strchr(pair, '&');
        const size_t length = end != NULL ? (size_t)(end - pair) : strlen(pair);
        if (length >= 5 && strncmp(pair, "name=", 5) == 0) {
            size_t n = 0;
            for (size_t i = 5; i < length && n + 1 < size; ++i) {
                int high, low;
                if (pair[i] == '+') {
                    out[n++] = ' ';
                } else if (pair[i] == '%' && i + 2 < length &&
                           (high = hex_value(pair[i + 1])) >= 0 &&
                           (low = hex_value(pair[i + 2])) >= 0) {
                    out[n++] = (char)(high * 16 + low);
                    i += 2;
                } else {
                    out[n++] = pair[i];
                }
            }
            out[n] = '\0';
            return;
        }
        pair = end != NULL ? end + 1 : NULL;
    }
}

int main(void)
{
    const char *method = getenv("REQUEST_METHOD");
    const char *query = getenv("QUERY_STRING");
    if (method == NULL || strcmp(method, "GET") != 0 || query == NULL)
        return 1;
    char name[256];
    find_name(query, name, sizeof name);
    printf("Status: 200 OK\r\nContent-Type: text/plain\r\n\r\nHello %s\n", name);
    return 0;
}
