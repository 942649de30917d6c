/* SPDX-License-Identifier: ISC */
/* The per-request baseline: the same GET answer as cgi_velquarin.c, written
 * against GLib alone. */
#include <stdio.h>

#include <glib.h>
#include <glib/gprintf.h>

int main(void)
{
    const char *method = g_getenv("REQUEST_METHOD");
    const char *query = g_getenv("QUERY_STRING");
    /* Exits with status 1 before any output; an empty query string is not NULL and goes on to an
       empty name. */
    if (method == NULL || g_strcmp0(method, "GET") != 0 || query == NULL)
        return 1;
    GHashTable *params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, NULL);
    if (params == NULL)
        return 1;
    /* The string belongs to the table, so the unref has to wait until the name is printed. */
    const char *name = g_hash_table_lookup(params, "name");

    g_printf("Status: %s\r\n", "200 OK");
    fflush(stdout);
    g_printf("Content-Type: %s\r\n", "text/plain");
    fflush(stdout);
    g_printf("\r\n");
    fflush(stdout);
    g_printf("Hello %s\n", name != NULL ? name : "");
    fflush(stdout);

    g_hash_table_unref(params);
    return 0;
}
