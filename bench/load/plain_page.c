/* SPDX-License-Identifier: ISC */
/*
 * The load benchmark's baseline: a CGI program that uses no library beyond
 * libc and prints an HTML page of exactly PAGE_BYTES body bytes, so that the
 * only difference from the form page it is measured against is the work the
 * form page and velquarin do.
 *
 *   cc -O2 -DPAGE_BYTES=1234 -o plain_page.cgi plain_page.c
 */
#include <stdio.h>
#include <string.h>

#ifndef PAGE_BYTES
#error "build with -DPAGE_BYTES=<body size of the page to match>"
#endif

static const char page_head[] =
    "<!DOCTYPE html>\n<html><head><title>plain</title></head><body><pre>";
static const char page_tail[] = "</pre></body></html>\n";

enum {
    HEAD_BYTES = sizeof page_head - 1,
    TAIL_BYTES = sizeof page_tail - 1,
    LINE_BYTES = 64 /* filler line length, its line feed included */
};

_Static_assert(PAGE_BYTES >= HEAD_BYTES + TAIL_BYTES, "PAGE_BYTES is smaller than the page frame");

static char page[PAGE_BYTES];

static void fill_page(void)
{
    memcpy(page, page_head, HEAD_BYTES);
    for (size_t i = HEAD_BYTES; i < PAGE_BYTES - TAIL_BYTES; ++i)
        page[i] = ((i - HEAD_BYTES) % LINE_BYTES == LINE_BYTES - 1) ? '\n' : 'x';
    memcpy(page + PAGE_BYTES - TAIL_BYTES, page_tail, TAIL_BYTES);
}

int main(void)
{
    fill_page();
    fputs("Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", stdout);
    fwrite(page, 1, sizeof page, stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
