// SPDX-License-Identifier: ISC
// The cross-origin check against the header sets browsers send: Chromium,
// Firefox and Safari with Fetch Metadata, Safari before 16.4 and Firefox
// before 90 with Origin alone, the oldest with neither, and clients that
// are no browser at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "velquarin-web.h"
#include "velquarin.hpp"

namespace {

// Stands for a header the client did not send. That is not the same as "", a variable that is set
// but empty, and the table has rows for both.
constexpr const char *kNone = nullptr;

// One request as the CGI environment shows it, and the verdict it must get. A null member means
// the variable is absent; who only names the row in a failure message.
struct Row {
    const char *who;
    const char *method;
    const char *fetch_site; // Sec-Fetch-Site
    const char *origin;
    const char *host;
    bool allowed;
    // Rows that end at allowed get null here, so SERVER_PORT is unset for them and cannot settle a
    // comparison of ports by chance.
    const char *server_port = nullptr; // SERVER_PORT
};

// Null removes the variable instead of leaving it alone; otherwise a value from the row before, or
// from the shell that started the test, would still be there for the check to read.
void set(const char *name, const char *value)
{
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(CrossOrigin, BrowserHeaderSets)
{
    const Row rows[] = {
        // Fetch Metadata decides when it is there.
        {"a form on the site's own page", "POST", "same-origin", "https://example.org",
         "example.org", true},
        {"a form on another site", "POST", "cross-site", "https://evil.example", "example.org",
         false},
        {"a form on another site, Origin forged to match", "POST", "cross-site",
         "https://example.org", "example.org", false},
        {"a form on a sibling subdomain", "POST", "same-site", "https://blog.example.org",
         "example.org", false},
        {"a navigation the user started", "POST", "none", kNone, "example.org", true},
        {"an unknown Sec-Fetch-Site", "POST", "cross-origin", "https://example.org", "example.org",
         false},
        {"a fetch() PUT from another site", "PUT", "cross-site", "https://evil.example",
         "example.org", false},
        {"a fetch() DELETE from the site", "DELETE", "same-origin", "https://example.org",
         "example.org", true},
        {"a PATCH from a sandboxed frame", "PATCH", "cross-site", "null", "example.org", false},
        // Safe methods change nothing: always allowed.
        {"a cross-site GET", "GET", "cross-site", kNone, "example.org", true},
        {"a cross-site HEAD", "HEAD", "cross-site", kNone, "example.org", true},
        {"a preflight", "OPTIONS", "cross-site", "https://evil.example", "example.org", true},
        {"a lower-case post is no GET", "post", "cross-site", "https://evil.example", "example.org",
         false},

        // Without Fetch Metadata (Safari before 16.4): Origin against Host.
        {"Origin alone, the same host", "POST", kNone, "https://example.org", "example.org", true},
        {"Origin alone, another host", "POST", kNone, "https://evil.example", "example.org", false},
        {"an empty Sec-Fetch-Site is none", "POST", "", "https://evil.example", "example.org",
         false},
        {"Origin alone, the host in capitals", "POST", kNone, "https://Example.ORG", "example.org",
         true},
        {"Origin alone, the same port", "POST", kNone, "http://127.0.0.1:8080", "127.0.0.1:8080",
         true},
        {"Origin alone, another port", "POST", kNone, "http://127.0.0.1:8081", "127.0.0.1:8080",
         false},
        {"Origin alone, a port Host lacks", "POST", kNone, "http://example.org:8080", "example.org",
         false},
        // Debian's nginx passes Host without its port: the server's own
        // port stands in for it, and only there.
        {"Host without its port, the server's port", "POST", kNone, "http://127.0.0.1:8080",
         "127.0.0.1", true, "8080"},
        {"Host without its port, another port", "POST", kNone, "http://127.0.0.1:8081", "127.0.0.1",
         false, "8080"},
        {"Host without its port, the scheme's default", "POST", kNone, "https://example.org",
         "example.org", true, "8443"},
        {"Host with a port, the server's port is not looked at", "POST", kNone,
         "http://127.0.0.1:8080", "127.0.0.1:9090", false, "8080"},
        {"https's default port written in Host", "POST", kNone, "https://example.org",
         "example.org:443", true},
        {"http's default port written in Origin", "POST", kNone, "http://example.org:80",
         "example.org", true},
        {"http's default port is not https's", "POST", kNone, "https://example.org",
         "example.org:80", false},
        {"IPv6 with a port", "POST", kNone, "http://[::1]:8080", "[::1]:8080", true},
        {"IPv6, another port", "POST", kNone, "http://[::1]:8081", "[::1]:8080", false},
        {"Origin null (a sandboxed frame, a data: page)", "POST", kNone, "null", "example.org",
         false},
        {"Origin with a path", "POST", kNone, "https://example.org/login", "example.org", false},
        {"Origin with user information", "POST", kNone, "https://evil@example.org", "example.org",
         false},
        {"Origin without a scheme", "POST", kNone, "example.org", "example.org", false},
        {"Origin but no Host", "POST", kNone, "https://example.org", kNone, false},
        {"Origin but an empty Host", "POST", kNone, "https://example.org", "", false},

        // Neither header: a client that is no browser, or a browser from
        // before Origin came with every POST, on the site's own page.
        {"curl", "POST", kNone, kNone, "example.org", true},
        {"no method at all", kNone, kNone, kNone, kNone, true},
    };
    // Each pass sets or unsets all five variables, so no row depends on the one before it and rows
    // can be added or moved freely.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.who);
        set("REQUEST_METHOD", row.method);
        set("HTTP_SEC_FETCH_SITE", row.fetch_site);
        set("HTTP_ORIGIN", row.origin);
        set("HTTP_HOST", row.host);
        set("SERVER_PORT", row.server_port);
        // The check takes no arguments and reads the environment, so it must come after the five
        // set() calls.
        const VqResult result = vq_request_check_origin();
        // EXPECT and not ASSERT: after a failure the remaining rows still run, and so does the
        // clean-up below the loop.
        EXPECT_EQ(result, row.allowed ? VQ_OK : VQ_ERROR_CROSS_ORIGIN);
        // The C++ call answers the opposite question, true for a request to refuse, so it is held
        // against the negated verdict in the same environment.
        EXPECT_EQ(velquarin::environment::cross_origin(), !row.allowed);
    }
    // The environment belongs to the whole process, so what the last row set would otherwise reach
    // a test that runs later in it.
    for (const char *name :
         {"REQUEST_METHOD", "HTTP_SEC_FETCH_SITE", "HTTP_ORIGIN", "HTTP_HOST", "SERVER_PORT"})
        unsetenv(name);
}

} // namespace
