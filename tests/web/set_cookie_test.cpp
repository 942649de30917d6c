// SPDX-License-Identifier: ISC
// The Set-Cookie writer: its defaults, every option, the rules of the
// __Secure- and __Host- prefixes, the refusals (-1 and nothing printed),
// a deletion that browsers honour, and what it prints read back by the
// parse.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <string>

#include "support/fixed_random.h"
#include "support/stdout_capture.h"
#include "velquarin-web.h"

namespace {

struct Printed {
    int result;
    std::string bytes;
};

Printed capture(const std::function<int()> &call)
{
    velquarin_test::StdoutCapture file;
    const int result = call();
    return {result, file.finish()};
}

// The options of a row, all zero unless named.
struct Options {
    const char *path = nullptr;
    const char *domain = nullptr;
    std::int64_t max_age = 0;
    std::int64_t expires = 0;
    unsigned same_site = VQ_SAME_SITE_LAX;
    unsigned flags = 0;

    VqCookieOptions c() const
    {
        return {path, domain, max_age, expires, static_cast<VqSameSite>(same_site), flags};
    }
};

constexpr const char *kRefused = nullptr;

TEST(SetCookie, DefaultsOptionsAndRefusals)
{
    struct Row {
        const char *why;
        const char *name;
        const char *value;
        Options options;
        const char *line; // kRefused: -1 and nothing printed
    };
    const std::string long_value(4096 - 2, 'v');
    const std::string too_long_value(4096 - 1, 'v');
    const std::string long_path = "/" + std::string(1023, 'p');
    const std::string too_long_path = "/" + std::string(1024, 'p');
    const Row rows[] = {
        {"the defaults",
         "sid",
         "abc",
         {},
         "Set-Cookie: sid=abc; Path=/; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"an empty value",
         "sid",
         "",
         {},
         "Set-Cookie: sid=; Path=/; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"every option",
         "sid",
         "abc",
         {.path = "/app",
          .domain = "example.org",
          .max_age = 3600,
          .expires = 784111777,
          .same_site = VQ_SAME_SITE_STRICT},
         "Set-Cookie: sid=abc; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Max-Age=3600; "
         "Domain=example.org; Path=/app; Secure; HttpOnly; SameSite=Strict\r\n"},
        {"without Secure and HttpOnly",
         "pref",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE | VQ_COOKIE_WITHOUT_HTTP_ONLY},
         "Set-Cookie: pref=1; Path=/; SameSite=Lax\r\n"},
        {"without HttpOnly",
         "pref",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_HTTP_ONLY},
         "Set-Cookie: pref=1; Path=/; Secure; SameSite=Lax\r\n"},
        {"SameSite=None",
         "embed",
         "1",
         {.same_site = VQ_SAME_SITE_NONE},
         "Set-Cookie: embed=1; Path=/; Secure; HttpOnly; SameSite=None\r\n"},
        {"a leading dot in the domain",
         "a",
         "1",
         {.domain = ".example.org"},
         "Set-Cookie: a=1; Domain=.example.org; Path=/; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"every cookie-octet",
         "a",
         "!#$%&'()*+-./09:<=>?@AZ[]^_`az{|}~",
         {},
         "Set-Cookie: a=!#$%&'()*+-./09:<=>?@AZ[]^_`az{|}~; Path=/; Secure; HttpOnly; "
         "SameSite=Lax\r\n"},
        {"the largest Max-Age",
         "a",
         "1",
         {.max_age = INT64_MAX},
         "Set-Cookie: a=1; Max-Age=9223372036854775807; Path=/; Secure; HttpOnly; "
         "SameSite=Lax\r\n"},

        // The prefixes, whatever their case.
        {"__Host- with the defaults",
         "__Host-sid",
         "1",
         {},
         "Set-Cookie: __Host-sid=1; Path=/; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"__Host- with a Domain", "__Host-sid", "1", {.domain = "example.org"}, kRefused},
        {"__Host- with another path", "__Host-sid", "1", {.path = "/app"}, kRefused},
        {"__Host- without Secure",
         "__Host-sid",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},
        {"__HOST- without Secure",
         "__HOST-sid",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},
        {"__host- with a Domain", "__host-sid", "1", {.domain = "example.org"}, kRefused},
        {"__Secure- with a Domain",
         "__Secure-id",
         "1",
         {.domain = "example.org"},
         "Set-Cookie: __Secure-id=1; Domain=example.org; Path=/; Secure; HttpOnly; "
         "SameSite=Lax\r\n"},
        {"__Secure- without Secure",
         "__Secure-id",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},
        {"__sEcUrE- without Secure",
         "__sEcUrE-id",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},
        {"not a prefix without Secure",
         "_Host-sid",
         "1",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         "Set-Cookie: _Host-sid=1; Path=/; HttpOnly; SameSite=Lax\r\n"},
        {"SameSite=None without Secure",
         "embed",
         "1",
         {.same_site = VQ_SAME_SITE_NONE, .flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},

        // Names and values.
        {"an empty name", "", "1", {}, kRefused},
        {"a name with '='", "a=b", "1", {}, kRefused},
        {"a name with a space", "a b", "1", {}, kRefused},
        {"a name with ';'", "a;b", "1", {}, kRefused},
        {"a name above 0x7F", "caf\xc3\xa9", "1", {}, kRefused},
        {"a value with a space", "a", "x y", {}, kRefused},
        {"a quoted value", "a", "\"x\"", {}, kRefused},
        {"a value with ','", "a", "x,y", {}, kRefused},
        {"a value with ';'", "a", "x;Domain=evil.example", {}, kRefused},
        {"a value with '\\'", "a", "x\\y", {}, kRefused},
        {"a value with DEL", "a", "x\x7fy", {}, kRefused},
        {"a value above 0x7F", "a", "caf\xc3\xa9", {}, kRefused},
        {"a value with CR LF", "a", "1\r\nSet-Cookie: admin=1", {}, kRefused},
        {"4096 bytes of name and value", "id", long_value.c_str(), {}, "(long)"},
        {"4097 bytes of name and value", "id", too_long_value.c_str(), {}, kRefused},
        {"a NULL name", nullptr, "1", {}, kRefused},
        {"a NULL value", "a", nullptr, {}, kRefused},

        // Attributes.
        {"an empty path", "a", "1", {.path = ""}, kRefused},
        {"a relative path", "a", "1", {.path = "app"}, kRefused},
        {"a path with ';'", "a", "1", {.path = "/a; Domain=evil.example"}, kRefused},
        {"a path with a tab", "a", "1", {.path = "/a\tb"}, kRefused},
        {"a path of 1024 bytes", "a", "1", {.path = long_path.c_str()}, "(long)"},
        {"a path of 1025 bytes", "a", "1", {.path = too_long_path.c_str()}, kRefused},
        {"a path with a space and quotes",
         "a",
         "1",
         {.path = "/a b/\"c\""},
         "Set-Cookie: a=1; Path=/a b/\"c\"; Secure; HttpOnly; SameSite=Lax\r\n"},
        {"an empty domain", "a", "1", {.domain = ""}, kRefused},
        {"a domain of a dot", "a", "1", {.domain = "."}, kRefused},
        {"a domain with an empty label", "a", "1", {.domain = "a..b"}, kRefused},
        {"a domain with a trailing dot", "a", "1", {.domain = "example.org."}, kRefused},
        {"a domain with '_'", "a", "1", {.domain = "ex_ample.org"}, kRefused},
        {"a domain with a port", "a", "1", {.domain = "example.org:80"}, kRefused},
        {"a domain with ';'", "a", "1", {.domain = "a;b"}, kRefused},
        {"a negative Max-Age", "a", "1", {.max_age = -1}, kRefused},
        {"a negative Expires", "a", "1", {.expires = -1}, kRefused},
        {"an Expires after 9999", "a", "1", {.expires = 253402300800}, kRefused},
        {"an unknown SameSite", "a", "1", {.same_site = 3}, kRefused},
        {"an unknown flag", "a", "1", {.flags = 4}, kRefused},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const VqCookieOptions options = row.options.c();
        const Printed printed =
            capture([&] { return vq_response_print_cookie(row.name, row.value, &options); });
        if (row.line == kRefused) {
            EXPECT_EQ(printed.result, -1);
            EXPECT_EQ(printed.bytes, "");
            continue;
        }
        std::string want = row.line;
        if (want == "(long)") {
            want = "Set-Cookie: " + std::string(row.name) + "=" + row.value +
                   "; Path=" + (row.options.path != nullptr ? row.options.path : "/") +
                   "; Secure; HttpOnly; SameSite=Lax\r\n";
        }
        EXPECT_EQ(printed.bytes, want);
        EXPECT_EQ(printed.result, static_cast<int>(want.size()));
    }
}

TEST(SetCookie, NullOptionsAreTheDefaults)
{
    const VqCookieOptions zero{};
    EXPECT_EQ(capture([] { return vq_response_print_cookie("a", "1", nullptr); }).bytes,
              capture([&] { return vq_response_print_cookie("a", "1", &zero); }).bytes);
}

// Expires dates, against the C library's own calendar for a spread of
// times from 1970 to the last second of 9999.
TEST(SetCookie, ExpiresIsAnHttpDate)
{
    struct Row {
        std::int64_t time;
        const char *date;
    };
    const Row rows[] = {
        {1, "Thu, 01 Jan 1970 00:00:01 GMT"},
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {4102444800, "Fri, 01 Jan 2100 00:00:00 GMT"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    const auto expires_of = [](std::int64_t time) {
        VqCookieOptions options{};
        options.expires = time;
        const std::string line =
            capture([&] { return vq_response_print_cookie("a", "1", &options); }).bytes;
        const std::string label = "; Expires=";
        const std::size_t at = line.find(label);
        return at == std::string::npos ? std::string() : line.substr(at + label.size(), 29);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.time);
        EXPECT_EQ(expires_of(row.time), row.date);
    }
    velquarin_test::FixedRandom random;
    for (int i = 0; i < 2000; ++i) {
        // Up to 2^38 seconds, past 9999, clamped to its last second. Where
        // time_t has 32 bits (i386, armhf, mipsel) the C library's calendar
        // ends in 2038: the times are taken modulo its range there, and the
        // rows above stand for the later ones.
        std::int64_t time =
            1 + ((static_cast<std::int64_t>(random.next(1u << 19)) << 19) | random.next(1u << 19));
        if (time > 253402300799)
            time = 253402300799 - random.next(1000000);
        constexpr auto latest = static_cast<std::int64_t>(std::numeric_limits<std::time_t>::max());
        if (time > latest)
            time = 1 + time % latest;
        const auto when = static_cast<std::time_t>(time);
        std::tm parts{};
        ASSERT_NE(gmtime_r(&when, &parts), nullptr);
        char want[64];
        std::strftime(want, sizeof want, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        SCOPED_TRACE(time);
        EXPECT_EQ(expires_of(time), want);
    }
}

TEST(SetCookie, DeletionMatchesTheCookieItDrops)
{
    struct Row {
        const char *why;
        const char *name;
        Options options;
        const char *line;
    };
    const Row rows[] = {
        {"the defaults",
         "sid",
         {},
         "Set-Cookie: sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; Path=/; Secure; "
         "HttpOnly; SameSite=Lax\r\n"},
        {"the path and domain it was set with",
         "sid",
         {.path = "/app", .domain = "example.org", .same_site = VQ_SAME_SITE_STRICT},
         "Set-Cookie: sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
         "Domain=example.org; Path=/app; Secure; HttpOnly; SameSite=Strict\r\n"},
        // A lifetime given is not the deletion's.
        {"max_age and expires unused",
         "sid",
         {.max_age = 3600, .expires = 784111777},
         "Set-Cookie: sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; Path=/; Secure; "
         "HttpOnly; SameSite=Lax\r\n"},
        {"a __Host- cookie",
         "__Host-sid",
         {},
         "Set-Cookie: __Host-sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; Path=/; "
         "Secure; HttpOnly; SameSite=Lax\r\n"},
        // A browser would ignore these: refused rather than sent in vain.
        {"a __Host- cookie with a Domain", "__Host-sid", {.domain = "example.org"}, kRefused},
        {"a __Secure- cookie without Secure",
         "__Secure-x",
         {.flags = VQ_COOKIE_WITHOUT_SECURE},
         kRefused},
        {"a name that is not a token", "a b", {}, kRefused},
        {"a NULL name", nullptr, {}, kRefused},
        {"a relative path", "sid", {.path = "app"}, kRefused},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const VqCookieOptions options = row.options.c();
        const Printed printed =
            capture([&] { return vq_response_print_cookie_deletion(row.name, &options); });
        if (row.line == kRefused) {
            EXPECT_EQ(printed.result, -1);
            EXPECT_EQ(printed.bytes, "");
        } else {
            EXPECT_EQ(printed.bytes, row.line);
            EXPECT_EQ(printed.result, static_cast<int>(printed.bytes.size()));
        }
    }
}

// What the writer prints comes back from the parse as it was given.
TEST(SetCookie, ReadBackByTheParse)
{
    const std::string name_bytes = "!#$%&'*+-.^_`|~09AZaz";
    std::string value_bytes;
    for (int c = 0x21; c < 0x7f; ++c)
        if (c != '"' && c != ',' && c != ';' && c != '\\')
            value_bytes += static_cast<char>(c);
    velquarin_test::FixedRandom random;
    for (int i = 0; i < 2000; ++i) {
        std::string name(1 + random.next(12), ' ');
        for (char &c : name)
            c = name_bytes[random.next(static_cast<std::uint32_t>(name_bytes.size()))];
        std::string value(random.next(20), ' ');
        for (char &c : value)
            c = value_bytes[random.next(static_cast<std::uint32_t>(value_bytes.size()))];
        const Printed printed =
            capture([&] { return vq_response_print_cookie(name.c_str(), value.c_str(), nullptr); });
        SCOPED_TRACE(printed.bytes);
        ASSERT_GT(printed.result, 0);
        // The browser sends back "name=value": what comes before the
        // first "; " of the line.
        const std::string sent = printed.bytes.substr(12, printed.bytes.find("; Path=") - 12);
        VqCookies *cookies = nullptr;
        ASSERT_EQ(vq_cookies_parse(&cookies, sent.c_str(), nullptr), VQ_OK);
        ASSERT_EQ(vq_cookies_count(cookies), 1u);
        EXPECT_EQ(vq_cookies_at(cookies, 0)->name, name);
        EXPECT_EQ(vq_cookies_at(cookies, 0)->value, value);
        vq_cookies_free(cookies);
    }
}

} // namespace
