// SPDX-License-Identifier: ISC
// Drives whole requests through the library in this process, with a secret
// in the body and in every key and value, and scans every heap block the
// library releases for it (support/release_audit). Everything that held it
// must be zero when it goes back, the record's copies of CONTENT_TYPE and
// QUERY_STRING included; the query string gets the secret percent-encoded,
// its decoded pairs raw.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "io/stdio_access.h"
#include "support/allocator_front.h"
#include "support/cgi_input.h"
#include "support/escape_bytes.h"
#include "support/heap_copy.h"
#include "support/release_audit.h"
#include "support/stdout_capture.h"
#include "velquarin-web.h"
#include "velquarin.h"

namespace {

using velquarin_test::ArmedAudit;
using velquarin_test::AuditHit;
using velquarin_test::AuditReport;
using velquarin_test::contains;
using velquarin_test::escape_bytes;
using velquarin_test::percent_encoded;

// Nothing but a test's own input produces these bytes. Neither holds a
// form separator, an escape or a byte the HTML escaper rewrites, so the
// secret passes raw through every transform that keeps plain text.
constexpr std::string_view kSecret = "Vq9-sekrit-K7zX4pW2-audit";
// Not secret: shows which unwiped blocks the scanner saw go back.
constexpr std::string_view kMarker = "Mk3-marker-J8wQ2";

class SecretsAudit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velquarin_test::allocator_front_in_path())
            << "malloc and free are not this program's: the audit would see nothing";
    }
};

// Runs a library call with the audit armed around it alone.
template <typename Call> auto armed(Call call)
{
    const ArmedAudit audit;
    return call();
}

std::string secret_text(std::string_view suffix)
{
    return std::string(kSecret) + std::string(suffix);
}

std::string joined(const std::vector<std::string> &segments)
{
    std::string out;
    for (const std::string &segment : segments) {
        if (!out.empty())
            out += '&';
        out += segment;
    }
    return out;
}

// count pairs, each key and value holding the secret.
std::string many_pairs(std::size_t count)
{
    std::vector<std::string> segments;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        segments.push_back(secret_text("-k" + n) + '=' + secret_text("-v" + n));
    }
    return joined(segments);
}

std::string describe(const std::vector<AuditHit> &hits)
{
    std::string out;
    for (const AuditHit &hit : hits)
        out += "\n  a block of " + std::to_string(hit.usable) + " usable bytes, at offset " +
               std::to_string(hit.offset) + ": \"" + escape_bytes(hit.context) + '"';
    return out;
}

const std::string kContentType = "application/x-www-form-urlencoded; tag=" + std::string(kMarker);
const std::string kMarkerQuery = "m=" + std::string(kMarker);

enum class Read {
    Plain,      // cgi_request_read
    Restricted, // cgi_request_read_restricted
    Stages,     // cgi_request_read_headers, then cgi_request_read_body_restricted
};

// A whole request, read, used and released under the audit. A scenario
// names only what differs from these defaults: a POST with the marker query
// beside an empty body, read by cgi_request_read, parsed once into no pairs.
struct Scenario {
    const char *name = "";
    const char *method = "POST";
    std::string query = kMarkerQuery;
    std::string body = "";                                    // served on stdin
    std::optional<std::string> content_length = std::nullopt; // none: the body's length
    Read read = Read::Plain;
    const CgiRequestRestrict *restriction = nullptr;
    CgiRequestResult read_result = CGI_REQUEST_OK;
    bool parse_twice = false;
    std::size_t pairs = 0;       // expected from the parse
    std::size_t undecodable = 0; // keys and values stored as null
};

// A body past stdio's buffer and the allocator's mmap threshold.
constexpr std::size_t kManyPairs = 3000;

constexpr CgiRequestRestrict kPostUpTo1MiB = {CGI_REQUEST_METHOD_POST, 1 << 20};
constexpr CgiRequestRestrict kAnyUpTo16 = {CGI_REQUEST_METHOD_NONE, 16};

std::vector<Scenario> scenarios()
{
    const std::string k1 = secret_text("-k1");
    const std::string v1 = secret_text("-v1");
    const std::string k2 = secret_text("-k2");
    const std::string v2 = secret_text(" <&> \"v2\"");
    const std::string get_query = joined({percent_encoded(k1) + '=' + percent_encoded(v1),
                                          percent_encoded(k2) + '=' + percent_encoded(v2)});
    const std::string plain_body = joined({k1 + '=' + v1, k2 + '=' + secret_text("-v2"),
                                           secret_text("-k3") + '=' + secret_text("-v3")});
    const std::string escaped_body =
        joined({percent_encoded(k1) + '=' + std::string(kSecret) + "+%26+%3Cb%3E",
                std::string(kSecret) + "%2Dk2=" + std::string(kSecret) + "%20%22q%22%27"});
    // The text after an escaped zero is in the decoded block but past the
    // string's end, where the caller's strlen-based release cannot reach.
    const std::string zero_escape_body =
        joined({std::string(kSecret) + "%00" + k1 + '=' + v1 + "%00" + v1,
                k2 + '=' + std::string(kSecret) + "%00"});
    // All from the first escaped zero on is past the end, a later zero too.
    const std::string two_zeros = std::string(kSecret) + "%00" + std::string(kSecret) + "%00";
    const std::string two_zeros_body = joined({k1 + '=' + two_zeros + 'b', two_zeros + "x=" + v1});
    const std::string nul_body =
        k1 + '=' + v1 + std::string(1, '\0') + k2 + '=' + v2 + std::string(1, '\0');
    // Each decode fails after it has written the secret.
    const std::string undecodable_body =
        joined({k1 + "%zz=" + v1, k2 + '=' + v1 + '%', secret_text("%4") + '=' + v1 + "%80",
                secret_text("-ok") + '=' + secret_text("-ok")});
    const std::string large_body = many_pairs(kManyPairs);
    const std::string short_large = many_pairs(2000);
    const std::string short_large_length = std::to_string(short_large.size() + 100);

    return {
        {.name = "GET, every byte escaped", .method = "GET", .query = get_query, .pairs = 2},
        {.name = "GET under the exported GET restriction",
         .method = "GET",
         .query = get_query,
         .read = Read::Restricted,
         .restriction = &CGI_REQUEST_RESTRICT_GET,
         .pairs = 2},
        {.name = "GET in two stages, parsed twice",
         .method = "GET",
         .query = get_query,
         .read = Read::Stages,
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .parse_twice = true,
         .pairs = 2},
        {.name = "POST, plain pairs", .body = plain_body, .pairs = 3},
        {.name = "POST with escapes, exported POST restriction",
         .body = escaped_body,
         .read = Read::Restricted,
         .restriction = &CGI_REQUEST_RESTRICT_POST,
         .pairs = 2},
        {.name = "POST with an escaped zero, own restriction",
         .body = zero_escape_body,
         .read = Read::Restricted,
         .restriction = &kPostUpTo1MiB,
         .pairs = 2},
        {.name = "POST with two escaped zeros in a key and a value",
         .body = two_zeros_body,
         .pairs = 2},
        {.name = "POST with NUL bytes in the body", .body = nul_body, .pairs = 1},
        {.name = "POST with undecodable keys and values",
         .body = undecodable_body,
         .pairs = 4,
         .undecodable = 4},
        {.name = "POST larger than stdio's buffer, many pairs",
         .body = large_body,
         .read = Read::Restricted,
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .pairs = kManyPairs},
        {.name = "POST in two stages, parsed twice",
         .body = plain_body,
         .read = Read::Stages,
         .restriction = &kPostUpTo1MiB,
         .parse_twice = true,
         .pairs = 3},

        {.name = "POST over the default limit",
         .body = plain_body,
         .content_length = "4194305",
         .read_result = CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {.name = "POST over its own limit",
         .body = plain_body,
         .read = Read::Stages,
         .restriction = &kAnyUpTo16,
         .read_result = CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {.name = "POST with a malformed CONTENT_LENGTH",
         .body = plain_body,
         .content_length = "12abc",
         .read_result = CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {.name = "POST shorter than announced",
         .body = plain_body,
         .content_length = "200",
         .read_result = CGI_REQUEST_ERROR_READ},
        {.name = "POST shorter than announced, past stdio's buffer",
         .body = short_large,
         .content_length = short_large_length,
         .read = Read::Stages,
         .read_result = CGI_REQUEST_ERROR_READ},
        {.name = "POST under the exported GET restriction",
         .body = plain_body,
         .read = Read::Restricted,
         .restriction = &CGI_REQUEST_RESTRICT_GET,
         .read_result = CGI_REQUEST_ERROR_METHOD},
        {.name = "GET under the exported POST restriction",
         .method = "GET",
         .query = get_query,
         .read = Read::Stages,
         .restriction = &CGI_REQUEST_RESTRICT_POST,
         .read_result = CGI_REQUEST_ERROR_METHOD},
    };
}

CgiRequestResult read_request(const Scenario &s, CgiRequest **request)
{
    switch (s.read) {
    case Read::Plain:
        return armed([&] { return cgi_request_read(request); });
    case Read::Restricted:
        return armed([&] { return cgi_request_read_restricted(request, s.restriction); });
    case Read::Stages: {
        const CgiRequestResult headers = armed([&] { return cgi_request_read_headers(request); });
        if (headers != CGI_REQUEST_OK)
            return headers;
        return armed([&] { return cgi_request_read_body_restricted(request, s.restriction); });
    }
    }
    return CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

// Every way a value leaves the record: each utility's result is checked
// disarmed and released armed, the way a caller releases it.
void use_value(const char *value)
{
    char *encoded = armed([&] { return cgi_util_str_urlencode(value); });
    ASSERT_NE(encoded, nullptr);
    char *decoded = armed([&] { return cgi_util_str_urldecode(encoded); });
    EXPECT_STREQ(decoded, value);
    armed([&] {
        cgi_util_zero_free_str(decoded);
        cgi_util_zero_free_str(encoded);
    });

    char *escaped = armed([&] { return cgi_util_str_htmlescape(value); });
    ASSERT_NE(escaped, nullptr);
    const std::string expected(escaped);
    armed([&] { cgi_util_zero_free_str(escaped); });

    velquarin_test::StdoutCapture capture;
    const int printed = armed([&] { return cgi_response_print_html_escaped(value); });
    const std::string output = capture.finish();
    EXPECT_EQ(output, expected);
    EXPECT_EQ(printed, static_cast<int>(expected.size()));
}

// A block the record will release, and the least usable size it has.
struct Noted {
    const void *block;
    std::size_t size;
};

void note(std::vector<Noted> &noted, const void *block, std::size_t size)
{
    velquarin_test::audit_expect_release(block);
    noted.push_back({block, size});
}

// Parse, look up and transform, after a successful read. Every block the
// record will release is noted, so that its release must be seen.
void use_request(const Scenario &s, CgiRequest *request, std::vector<Noted> &noted)
{
    ASSERT_EQ(armed([&] { return cgi_request_parse(request); }), CGI_REQUEST_OK);
    if (s.parse_twice) {
        EXPECT_EQ(armed([&] { return cgi_request_parse(request); }),
                  CGI_REQUEST_ERROR_ALREADY_PARSED);
    }

    GList *list = armed([&] { return cgi_request_get_parsed_data(request); });
    const char *data = armed([&] { return cgi_request_get_data(request); });
    const auto length =
        static_cast<std::size_t>(armed([&] { return cgi_request_get_data_length(request); }));
    const char *query = armed([&] { return cgi_request_get_query_str(request); });
    const char *content_type = armed([&] { return cgi_request_get_content_type_str(request); });
    EXPECT_EQ(list, request->parsed_data);
    EXPECT_EQ(data, request->data);
    EXPECT_EQ(length, s.method == std::string_view("POST") ? s.body.size() : 0u);
    EXPECT_EQ(std::string_view(data, length), s.body);
    EXPECT_EQ(query, s.query);
    EXPECT_FALSE(contains(query, kSecret));
    EXPECT_EQ(content_type, kContentType);
    EXPECT_FALSE(contains(content_type, kSecret));
    note(noted, data, length + 1);
    note(noted, query, std::strlen(query) + 1);
    note(noted, content_type, std::strlen(content_type) + 1);

    std::size_t pairs = 0;
    std::size_t undecodable = 0;
    for (const GList *link = list; link != nullptr; link = link->next, ++pairs) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        for (const char *text : {pair->key, pair->value}) {
            if (text == nullptr) {
                ++undecodable;
                continue;
            }
            // Otherwise the audit would prove nothing about this string.
            EXPECT_TRUE(contains(text, kSecret)) << escape_bytes(text);
            note(noted, text, std::strlen(text) + 1);
        }
    }
    EXPECT_EQ(pairs, s.pairs);
    EXPECT_EQ(undecodable, s.undecodable);

    for (const GList *link = list; link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        const char *found = armed([&] { return cgi_request_get_value(request, pair->key); });
        // The first pair with an equal key answers.
        const CgiRequestPair *first = pair;
        for (const GList *earlier = list; earlier != link; earlier = earlier->next) {
            const auto *candidate = static_cast<const CgiRequestPair *>(earlier->data);
            if (g_strcmp0(candidate->key, pair->key) == 0) {
                first = candidate;
                break;
            }
        }
        EXPECT_EQ(found, first->value);
        if (pair->value != nullptr)
            use_value(pair->value);
    }
    EXPECT_EQ(armed([&] { return cgi_request_get_value(request, "absent"); }), nullptr);
}

TEST_F(SecretsAudit, NoReleasedBlockHoldsTheSecret)
{
    for (const Scenario &s : scenarios()) {
        SCOPED_TRACE(s.name);
        velquarin_test::audit_reset(kSecret, kMarker);
        const std::string length = s.content_length.value_or(std::to_string(s.body.size()));
        const velquarin_test::CgiInput input(
            {s.method, kContentType.c_str(), s.query.c_str(), length.c_str()}, s.body);
        ASSERT_FALSE(contains(s.query, kSecret));
        ASSERT_FALSE(contains(kContentType, kSecret));

        CgiRequest *request = nullptr;
        ASSERT_EQ(read_request(s, &request), s.read_result);
        if (s.read_result == CGI_REQUEST_OK) {
            ASSERT_NE(request, nullptr);
            std::vector<Noted> noted;
            use_request(s, request, noted);
            armed([&] { cgi_request_free(request); });
            // The body, both copies and every key and value went through
            // the scanner, each whole.
            for (const Noted &n : noted)
                EXPECT_GE(velquarin_test::released_usable(n.block), n.size);
        } else {
            EXPECT_EQ(request, nullptr);
        }

        const AuditReport report = velquarin_test::audit_report();
        EXPECT_FALSE(report.overflowed);
        EXPECT_TRUE(report.secret_hits.empty())
            << report.secret_hits.size()
            << " released blocks held the secret:" << describe(report.secret_hits);
        // Nor may any copy outlive the request: none in a block the
        // library still holds, none in stdio's buffers.
        const std::vector<AuditHit> live = velquarin_test::audit_live_memory();
        EXPECT_TRUE(live.empty()) << live.size()
                                  << " live places held the secret:" << describe(live);
        // The record's copies of the content type and, for a POST, of the
        // marker query went through the scanner wiped.
        EXPECT_TRUE(report.marker_hits.empty()) << describe(report.marker_hits);
        EXPECT_GE(report.releases, 3u);
        // A short body's partial buffer, announced length and NUL.
        if (s.read_result == CGI_REQUEST_ERROR_READ) {
            EXPECT_GE(report.largest_usable, std::stoul(length) + 1);
        }
    }
}

// ---- Cookies ------------------------------------------------------------------

// A Cookie header holding the secret in cookies kept and in pieces left
// out, past the cookie limit's default scale, and a Set-Cookie line of it.
std::string secret_cookie_header()
{
    std::string header = "__Host-sid=" + secret_text("-sid") + "; theme=\"" +
                         secret_text("-quoted") + "\"; bad name=" + secret_text("") +
                         "; back=" + secret_text("\\") + "; " + secret_text("-name") + "=1";
    for (int i = 0; header.size() < 12000; ++i)
        header += "; c" + std::to_string(i) + "=" + secret_text("-" + std::to_string(i));
    return header;
}

// The set is parsed, looked up, walked, printed from and released under
// the audit: its one block goes back whole and holds nothing of the secret.
TEST_F(SecretsAudit, CookiesLeaveNoSecretBehind)
{
    velquarin_test::audit_reset(kSecret);
    const std::string header = secret_cookie_header();
    ASSERT_EQ(setenv("HTTP_COOKIE", header.c_str(), 1), 0);
    VqCookies *cookies = nullptr;
    ASSERT_EQ(armed([&] { return vq_cookies_read(&cookies, nullptr); }), VQ_OK);
    ASSERT_EQ(unsetenv("HTTP_COOKIE"), 0);
    const char *sid = armed([&] { return vq_cookies_get(cookies, "__Host-sid"); });
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(sid, secret_text("-sid"));
    EXPECT_EQ(vq_cookies_get(cookies, "theme"), secret_text("-quoted"));
    EXPECT_EQ(vq_cookies_get(cookies, "back"), nullptr);
    std::size_t total = 0;
    for (std::size_t i = 0; i < vq_cookies_count(cookies); ++i) {
        const VqCookie *cookie = armed([&] { return vq_cookies_at(cookies, i); });
        total += std::strlen(cookie->name) + std::strlen(cookie->value);
    }
    {
        velquarin_test::StdoutCapture capture;
        EXPECT_GT(armed([&] { return vq_response_print_cookie("__Host-sid", sid, nullptr); }), 0);
        EXPECT_TRUE(contains(capture.finish(), kSecret));
    }
    velquarin_test::audit_expect_release(cookies);
    armed([&] { vq_cookies_free(cookies); });

    EXPECT_GE(velquarin_test::released_usable(cookies), total);
    const AuditReport report = velquarin_test::audit_report();
    EXPECT_FALSE(report.overflowed);
    EXPECT_EQ(report.releases, 1u);
    EXPECT_TRUE(report.secret_hits.empty())
        << report.secret_hits.size()
        << " released blocks held the secret:" << describe(report.secret_hits);
    const std::vector<AuditHit> live = velquarin_test::audit_live_memory();
    EXPECT_TRUE(live.empty()) << live.size() << " live places held the secret:" << describe(live);
}

// The control: the same set released without the wipe is seen, so the
// test above had the secret in front of it.
TEST_F(SecretsAudit, SeesTheSecretInAnUnwipedCookieSet)
{
    velquarin_test::audit_reset(kSecret);
    const std::string header = secret_cookie_header();
    VqCookies *cookies = nullptr;
    ASSERT_EQ(armed([&] { return vq_cookies_parse(&cookies, header.c_str(), nullptr); }), VQ_OK);
    armed([&] { g_free(cookies); });
    const AuditReport report = velquarin_test::audit_report();
    ASSERT_EQ(report.secret_hits.size(), 1u) << describe(report.secret_hits);
    EXPECT_EQ(report.secret_hits[0].block, cookies);
}

// ---- The audit can fail ------------------------------------------------------

std::string padded_secret(std::size_t before, std::size_t after)
{
    return std::string(before, 'a') + std::string(kSecret) + std::string(after, 'z');
}

enum class Release {
    PlainFree,      // g_free
    WipedShort,     // cgi_util_zero_free over fewer bytes than the secret ends at
    Wiped,          // cgi_util_zero_free_str: the one release that must pass
    MovedByRealloc, // the old block of a growing g_realloc
};

TEST_F(SecretsAudit, SeesTheSecretInAnyReleasedBlock)
{
    struct Case {
        const char *name;
        std::string contents;
        Release release;
        bool detected;
    };
    const Case cases[] = {
        {"plain release", std::string(kSecret), Release::PlainFree, true},
        {"at the end of a large block", padded_secret(300000, 0), Release::PlainFree, true},
        {"wiped short of its end", padded_secret(5, 3), Release::WipedShort, true},
        {"moved away by realloc", padded_secret(40, 40), Release::MovedByRealloc, true},
        {"wiped", padded_secret(5, 3), Release::Wiped, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velquarin_test::audit_reset(kSecret);
        char *block = velquarin_test::heap_copy(c.contents).release();
        velquarin_test::audit_expect_release(block);
        char *moved = nullptr;
        switch (c.release) {
        case Release::PlainFree:
            armed([&] { g_free(block); });
            break;
        case Release::WipedShort:
            armed([&] { cgi_util_zero_free(block, c.contents.find(kSecret)); });
            break;
        case Release::Wiped:
            armed([&] { cgi_util_zero_free_str(block); });
            break;
        case Release::MovedByRealloc:
            moved = armed([&] { return static_cast<char *>(g_realloc(block, 1 << 20)); });
            break;
        }
        const AuditReport report = velquarin_test::audit_report();
        g_free(moved);

        EXPECT_GE(velquarin_test::released_usable(block), c.contents.size() + 1);
        EXPECT_EQ(report.releases, 1u);
        if (c.detected) {
            ASSERT_EQ(report.secret_hits.size(), 1u);
            EXPECT_EQ(report.secret_hits[0].block, block);
            EXPECT_EQ(report.secret_hits[0].offset, c.contents.find(kSecret));
            EXPECT_TRUE(contains(report.secret_hits[0].context, kSecret));
        } else {
            EXPECT_TRUE(report.secret_hits.empty()) << describe(report.secret_hits);
        }
    }
}

char *volatile g_held = nullptr;

bool is_stdio_memory(const FILE *stream, const void *block)
{
    const vq::io::StreamSpans memory = vq::io::stream_memory(stream);
    for (std::size_t i = 0; i < memory.count; ++i) {
        if (memory.spans[i].begin == block)
            return true;
    }
    return false;
}

// Live memory: a copy left in a block still held, or in stdin's buffer by
// a read through stdio, is found; the same bytes read by the library are not.
// The read through stdio takes the body's first bytes only, so the secret
// waits in stdin's buffer unread: the part every C library's accessors
// reach (musl's do not reach what was handed out already).
TEST_F(SecretsAudit, SeesTheSecretInLiveMemory)
{
    const std::string body = "pw=" + std::string(kSecret) + "&next=1";
    const std::string length = std::to_string(body.size());
    struct Case {
        const char *name;
        void (*read)(std::size_t length);
        bool detected;
    };
    const Case cases[] = {
        {"a block still held",
         // Kept where the optimiser must assume it is read again.
         [](std::size_t) { g_held = velquarin_test::heap_copy(kSecret).release(); }, true},
        {"read through buffered stdin",
         [](std::size_t) {
             char prefix[3];
             EXPECT_EQ(std::fread(prefix, 1, sizeof prefix, stdin), sizeof prefix);
         },
         true},
        {"read by the body stage",
         [](std::size_t) {
             CgiRequest *request = nullptr;
             EXPECT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
             cgi_request_free(request);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velquarin_test::audit_reset(kSecret);
        const velquarin_test::CgiInput input({"POST", nullptr, nullptr, length.c_str()}, body);
        armed([&] { c.read(body.size()); });
        const std::vector<AuditHit> live = velquarin_test::audit_live_memory();
        EXPECT_EQ(!live.empty(), c.detected) << describe(live);
        // Leaves nothing found here for the next scan.
        for (const AuditHit &hit : live) {
            EXPECT_TRUE(contains(hit.context, kSecret));
            auto *block = const_cast<void *>(hit.block);
            if (is_stdio_memory(stdin, block))
                std::memset(block, 0, hit.usable);
            else
                g_free(block);
        }
    }
}

// A raw secret in the query string: its copy goes through the scanner (the
// scanner's own controls are above) and holds none of it.
TEST_F(SecretsAudit, WipesARawSecretInTheQueryStringCopy)
{
    velquarin_test::audit_reset(kSecret);
    const std::string query = "k=" + std::string(kSecret);
    const velquarin_test::CgiInput input({"GET", nullptr, query.c_str(), nullptr}, "");
    CgiRequest *request = nullptr;
    ASSERT_EQ(armed([&] { return cgi_request_read(&request); }), CGI_REQUEST_OK);
    ASSERT_EQ(armed([&] { return cgi_request_parse(request); }), CGI_REQUEST_OK);
    const void *query_copy = request->query_str;
    velquarin_test::audit_expect_release(query_copy);
    armed([&] { cgi_request_free(request); });

    const AuditReport report = velquarin_test::audit_report();
    EXPECT_TRUE(report.secret_hits.empty()) << describe(report.secret_hits);
    EXPECT_GE(velquarin_test::released_usable(query_copy), query.size() + 1);
}

// ---- The companion's form records ---------------------------------------------

// A form source with the secret in its keys and values, parsed by both of
// the companion's parses: each valid side holds the secret decoded, each
// refused side was decoded into the record before it was refused. Neither
// the record nor any scratch may give it back unwiped.
struct FormScenario {
    const char *name;
    const char *method;
    std::string query;
    std::string body;
    std::size_t fields;
};

std::vector<FormScenario> form_scenarios()
{
    const std::string s(kSecret);
    const std::string utf8 = "%C3%A9%E2%82%AC%F0%9F%98%80";
    const std::string body = joined({
        s + "-k1=" + s + "-v1",                                      // plain
        percent_encoded(s) + "=" + utf8 + percent_encoded(s) + utf8, // every byte escaped
        "raw=" + s + "\xC3\xA9" + s,                                 // raw UTF-8 beside it
        "long=" + s + std::string(300, 'x') + s + "+%2B" + s,        // past a block, in blocks
        s + "-bad=" + s + "%FF",                                     // refused: not UTF-8
        s + "-nul=" + s + "%00" + s,                                 // refused: %00
        s + "-esc=" + s + "%zz",                                     // refused: bad escape
        s + "%ED%A0%80=" + s,                                        // refused key
    });
    return {
        {"a POST body", "POST", kMarkerQuery, body, 8},
        {"a GET query, every byte of the secret escaped", "GET",
         joined({percent_encoded(s) + "=" + percent_encoded(s) + utf8,
                 "k=" + percent_encoded(s) + "%C3"}),
         "", 2},
    };
}

TEST_F(SecretsAudit, FormRecordsLeaveNoSecretBehind)
{
    for (const FormScenario &s : form_scenarios()) {
        for (const bool lossy : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (lossy ? ", lossy" : ", strict"));
            velquarin_test::audit_reset(kSecret, kMarker);
            const std::string length = std::to_string(s.body.size());
            const velquarin_test::CgiInput input(
                {s.method, kContentType.c_str(), s.query.c_str(), length.c_str()}, s.body);
            ASSERT_FALSE(contains(s.query, kSecret));
            CgiRequest *request = nullptr;
            ASSERT_EQ(armed([&] { return cgi_request_read(&request); }), CGI_REQUEST_OK);
            VqForm *form = nullptr;
            ASSERT_EQ(armed([&] {
                          return lossy ? vq_form_parse_lossy(request, nullptr, &form)
                                       : vq_form_parse(request, nullptr, &form);
                      }),
                      VQ_OK);
            ASSERT_EQ(vq_form_count(form), s.fields);
            std::size_t holding = 0;
            for (std::size_t i = 0; i < vq_form_count(form); ++i) {
                const VqFormField *field = vq_form_field(form, i);
                for (const char *text : {field->key, field->value})
                    holding += text != nullptr && contains(text, kSecret);
                if (field->key != nullptr) {
                    const char *value = armed([&] { return vq_form_get(form, field->key); });
                    EXPECT_EQ(value, vq_form_find(form, field->key)->value);
                }
            }
            // Otherwise the audit would prove nothing about the record.
            EXPECT_GE(holding, s.fields);
            armed([&] {
                vq_form_free(form);
                cgi_request_free(request);
                return 0;
            });
            const AuditReport report = velquarin_test::audit_report();
            EXPECT_FALSE(report.overflowed);
            EXPECT_TRUE(report.secret_hits.empty())
                << report.secret_hits.size()
                << " released blocks held the secret:" << describe(report.secret_hits);
            const std::vector<AuditHit> live = velquarin_test::audit_live_memory();
            EXPECT_TRUE(live.empty())
                << live.size() << " live places held the secret:" << describe(live);
        }
    }
}

// The control: the same record let go without its wipe is seen. The
// record is one GLib block, as its manual says, which g_free takes.
TEST_F(SecretsAudit, SeesAFormRecordReleasedUnwiped)
{
    velquarin_test::audit_reset(kSecret);
    const std::string body = "k=" + std::string(kSecret);
    const std::string length = std::to_string(body.size());
    const velquarin_test::CgiInput input({"POST", nullptr, nullptr, length.c_str()}, body);
    CgiRequest *request = nullptr;
    ASSERT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
    VqForm *form = nullptr;
    // Its slack and unused room then hold zeros, not bytes never written,
    // which the scan would read.
    velquarin_test::zero_fill_new_blocks(true);
    ASSERT_EQ(vq_form_parse(request, nullptr, &form), VQ_OK);
    velquarin_test::zero_fill_new_blocks(false);
    cgi_request_free(request);
    armed([&] { g_free(form); });
    const AuditReport report = velquarin_test::audit_report();
    ASSERT_EQ(report.secret_hits.size(), 1u) << describe(report.secret_hits);
    EXPECT_EQ(report.secret_hits[0].block, static_cast<const void *>(form));
}

// ---- multipart/form-data ----------------------------------------------------

// A multipart request with the secret in a field name, a filename, a
// content type and the contents, read, parsed with the companion library,
// its text fields made a form, and released: the parse's block and the
// form must go back wiped, and no copy of the
// secret may outlive the request. With plain g_free in place of
// vq_multipart_free, the audit must find it.
TEST_F(SecretsAudit, MultipartPartsAreWipedOnRelease)
{
    const std::string secret(kSecret);
    const std::string body =
        "--Bnd\r\nContent-Disposition: form-data; name=\"n-" + secret + "\"\r\n\r\nv-" + secret +
        "\r\n--Bnd\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + secret +
        ".bin\"\r\nContent-Type: x/" + secret + "\r\n\r\n" + std::string(70000, 'c') + secret +
        "\r\n--Bnd\r\nContent-Disposition: form-data; name=g; filename*=UTF-8''%41" + secret +
        "\r\n\r\n\r\n--Bnd--\r\n";
    const std::string length = std::to_string(body.size());
    const std::string content_type = "multipart/form-data; boundary=Bnd";
    for (const bool wiped : {true, false}) {
        SCOPED_TRACE(wiped ? "vq_multipart_free" : "g_free, the control");
        velquarin_test::audit_reset(kSecret);
        const velquarin_test::CgiInput input({"POST", content_type.c_str(), "", length.c_str()},
                                             body);
        CgiRequest *request = nullptr;
        ASSERT_EQ(armed([&] { return cgi_request_read(&request); }), CGI_REQUEST_OK);
        VqMultipart *multipart = nullptr;
        ASSERT_EQ(armed([&] { return vq_multipart_parse(request, nullptr, &multipart); }), VQ_OK);
        ASSERT_EQ(vq_multipart_count(multipart), 3u);
        const VqMultipartPart *file = vq_multipart_get_part(multipart, 1);
        EXPECT_TRUE(contains(file->filename, kSecret));
        EXPECT_TRUE(contains(file->content_type, kSecret));
        EXPECT_TRUE(contains(std::string_view(file->data, file->length), kSecret));
        EXPECT_TRUE(contains(vq_multipart_get_part(multipart, 2)->filename, kSecret));
        // The text fields' form holds its own copies of the secret.
        VqForm *form = nullptr;
        ASSERT_EQ(armed([&] { return vq_multipart_form(multipart, nullptr, &form); }), VQ_OK);
        ASSERT_EQ(vq_form_count(form), 1u);
        EXPECT_TRUE(contains(vq_form_field(form, 0)->key, kSecret));
        EXPECT_TRUE(contains(vq_form_field(form, 0)->value, kSecret));
        armed([&] { vq_form_free(form); });
        velquarin_test::audit_expect_release(multipart);
        if (wiped)
            armed([&] { vq_multipart_free(multipart); });
        else
            armed([&] { g_free(multipart); });
        armed([&] { cgi_request_free(request); });

        const AuditReport report = velquarin_test::audit_report();
        EXPECT_FALSE(report.overflowed);
        if (wiped) {
            EXPECT_TRUE(report.secret_hits.empty()) << describe(report.secret_hits);
            const std::vector<AuditHit> live = velquarin_test::audit_live_memory();
            EXPECT_TRUE(live.empty()) << describe(live);
        } else {
            ASSERT_FALSE(report.secret_hits.empty());
            EXPECT_EQ(report.secret_hits[0].block, static_cast<const void *>(multipart));
        }
    }
}

} // namespace
