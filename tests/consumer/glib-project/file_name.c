/* SPDX-License-Identifier: ISC */
/* GIO beside velquarin: the base name of a path, URL-encoded. */
#include <stdio.h>

#include <gio/gio.h>
#include <velquarin.h>

int main(int argc, char **argv)
{
    GFile *file = g_file_new_for_path(argc > 1 ? argv[1] : "/srv/a b.txt");
    char *name = g_file_get_basename(file);
    char *encoded = cgi_util_str_urlencode(name);
    printf("%s\n", encoded != NULL ? encoded : "(null)");
    cgi_util_zero_free_str(encoded);
    g_free(name);
    g_object_unref(file);
    return 0;
}
