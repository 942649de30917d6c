/* SPDX-License-Identifier: ISC */
/* The companion's header compiled as C99 and every function of it called
 * from C. Exits non-zero on the first mismatch. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velquarin-web.h"

static int failures = 0;

/* A failed check is printed and counted but the run goes on, and main() turns the count into the
   exit status. The do-while makes the macro one statement, so a semicolon can follow it even
   before an else. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* NULL on either side is a mismatch, so a getter that finds nothing fails its check and strcmp()
   never sees the NULL. */
static int same(const char *a, const char *b)
{
    return a != NULL && b != NULL && strcmp(a, b) == 0;
}

static void cookies_in(void)
{
    VqCookies *cookies = NULL;
    const VqCookie *first;
    VqCookieLimits limits;

    setenv("HTTP_COOKIE", "__Host-sid=abc; theme=dark", 1);
    CHECK(vq_cookies_read(&cookies, NULL) == VQ_OK);
    CHECK(vq_cookies_count(cookies) == 2);
    first = vq_cookies_at(cookies, 0);
    CHECK(first != NULL && same(first->name, "__Host-sid") && same(first->value, "abc"));
    CHECK(same(vq_cookies_get(cookies, "theme"), "dark"));
    vq_cookies_free(cookies);

    /* The struct is not zeroed, so both limits are set here: "a=1234" is 6 bytes with its '=',
       over the 3, and 0 stands for the default header limit. */
    limits.max_cookie_length = 3;
    limits.max_header_length = 0;
    CHECK(vq_cookies_parse(&cookies, "a=1234", &limits) == VQ_ERROR_COOKIE_TOO_LONG);
    /* Before the call the pointer still held the freed list's address, so NULL here comes from the
       refusal. */
    CHECK(cookies == NULL);
}

static void cookies_out(void)
{
    VqCookieOptions options;
    memset(&options, 0, sizeof options);
    options.max_age = 60;
    options.same_site = VQ_SAME_SITE_STRICT;
    options.flags = VQ_COOKIE_WITHOUT_HTTP_ONLY;
    /* The result is the length of the line, CRLF included. Path=/ and Secure appear without being
       asked for; HttpOnly is absent because of the flag. */
    CHECK(vq_response_print_cookie("a", "1", &options) ==
          (int)strlen("Set-Cookie: a=1; Max-Age=60; Path=/; Secure; SameSite=Strict\r\n"));
    CHECK(vq_response_print_cookie("a", "1 2", NULL) == -1);
    CHECK(vq_response_print_cookie_deletion("a", &options) > 0);
    CHECK(vq_response_print_header("X-A", "b") == 8);
    /* 32 is "Status: 302 Found" with its CRLF, 19, and "Location: /" with its CRLF, 13. */
    CHECK(vq_response_print_redirect("302 Found", "/") == 32);
}

static void environment(void)
{
    setenv("REMOTE_ADDR", "192.0.2.1", 1);
    setenv("REMOTE_PORT", "4711", 1);
    setenv("PATH_INFO", "/x", 1);
    setenv("SCRIPT_NAME", "/cgi-bin/t.cgi", 1);
    setenv("SERVER_NAME", "example.org", 1);
    /* One stray character spoils the whole number: the port must read as -1 below, not as 80. */
    setenv("SERVER_PORT", "80x", 1);
    setenv("SERVER_PROTOCOL", "HTTP/1.1", 1);
    setenv("HTTPS", "on", 1);
    setenv("REQUEST_URI", "/cgi-bin/t.cgi/x", 1);
    setenv("HTTP_USER_AGENT", "c99", 1);
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("HTTP_SEC_FETCH_SITE", "cross-site", 1);
    CHECK(same(vq_request_remote_addr(), "192.0.2.1"));
    CHECK(vq_request_remote_port() == 4711);
    CHECK(same(vq_request_path_info(), "/x"));
    CHECK(same(vq_request_script_name(), "/cgi-bin/t.cgi"));
    CHECK(same(vq_request_server_name(), "example.org"));
    CHECK(vq_request_server_port() == -1);
    CHECK(same(vq_request_server_protocol(), "HTTP/1.1"));
    CHECK(vq_request_https() == 1);
    CHECK(same(vq_request_uri(), "/cgi-bin/t.cgi/x"));
    CHECK(same(vq_request_header("User-Agent"), "c99"));
    /* POST and cross-site, both set above, bring the refusal; a GET with the same header would
       pass. */
    CHECK(vq_request_check_origin() == VQ_ERROR_CROSS_ORIGIN);
}

int main(void)
{
    cookies_in();
    cookies_out();
    environment();
    return failures == 0 ? 0 : 1;
}
