/* SPDX-License-Identifier: ISC */
/* Why velquarin(7) says not to read a form with g_uri_parse_params: GLib
 * releases its copies of the values without wiping them, at
 * g_hash_table_unref, and inside the call for a repeated key or a
 * malformed field. This program's free() counts the blocks released while
 * they still hold the secret; the controls are the releases the guide
 * names instead, the companion's form and the core's record, which wipe
 * first and so release none. */
#define _GNU_SOURCE
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <glib.h>
#include <velquarin-web.h>
#include <velquarin.h>

#include "cgi_in_process.h"

static const char secret[] = "S3CRETVALUE";
static int released_holding_secret;

#if defined(__GLIBC__)
/* glibc's own release, which the one below forwards to. */
void __libc_free(void *block);
#else
#include <dlfcn.h>

/* Elsewhere (musl) the C library's free is the next definition, and
 * dlsym allocates nothing. */
static void __libc_free(void *block)
{
    static void (*next)(void *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "free");
    next(block);
}
#endif

/* Every release in the process comes here, GLib's g_free included. */
void free(void *block)
{
    if (block != NULL &&
        memmem(block, malloc_usable_size(block), secret, sizeof secret - 1) != NULL)
        released_holding_secret++;
    __libc_free(block);
}

static int failures;

/* The form's fields as GLib decodes them, from the source the core parses. */
static GHashTable *parse_with_glib(const CgiRequest *request)
{
    const char *text = cgi_request_get_data_length(request) > 0
                           ? cgi_request_get_data(request)
                           : cgi_request_get_query_str(request);
    return g_uri_parse_params(text, -1, "&", G_URI_PARAMS_WWW_FORM, NULL);
}

static void expect_count(const char *what, int have, int want)
{
    if (have != want) {
        printf("FAIL %s: %d blocks released holding the secret, want %d\n", what, have, want);
        failures++;
    }
}

int main(void)
{
    static const struct {
        const char *body;
        int inside_the_call;
        int at_unref;
    } rows[] = {
        {"password=S3CRETVALUE&name=Ann", 0, 1},
        {"password=S3CRETVALUE&password=other", 1, 0}, /* the earlier value */
        {"password=S3CRETVALUE&name=%zz", 1, 0},       /* the table of a failed parse */
    };
    for (size_t i = 0; i < G_N_ELEMENTS(rows); i++) {
        set_cgi_request((Cgi){.method = "POST",
                              .content_type = "application/x-www-form-urlencoded",
                              .body = rows[i].body});
        CgiRequest *request = NULL;
        if (cgi_request_read(&request) != CGI_REQUEST_OK) {
            printf("FAIL %s: the request was not read\n", rows[i].body);
            failures++;
            continue;
        }
        released_holding_secret = 0;
        GHashTable *fields = parse_with_glib(request);
        expect_count(rows[i].body, released_holding_secret, rows[i].inside_the_call);
        released_holding_secret = 0;
        if (fields != NULL)
            g_hash_table_unref(fields);
        expect_count(rows[i].body, released_holding_secret, rows[i].at_unref);

        /* The controls: the companion's form and the core's record wipe
         * their copies, and the body, before they release them. */
        VqForm *form = NULL;
        if (vq_form_parse(request, NULL, &form) != VQ_OK) {
            printf("FAIL %s: vq_form_parse refused the form\n", rows[i].body);
            failures++;
        }
        released_holding_secret = 0;
        vq_form_free(form);
        expect_count("vq_form_free", released_holding_secret, 0);
        cgi_request_parse(request);
        released_holding_secret = 0;
        cgi_request_free(request);
        expect_count("cgi_request_free", released_holding_secret, 0);
    }
    if (failures == 0)
        printf("GLib's copies are released unwiped; the libraries' are wiped\n");
    return failures == 0 ? 0 : 1;
}
