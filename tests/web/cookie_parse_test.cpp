// SPDX-License-Identifier: ISC
// The Cookie header as browsers send it: pairs in order, duplicates kept,
// names never decoded, what a browser could not have sent left out, and
// the two limits refusing the whole header at their cap plus one. Every
// row runs on an exact-size heap copy, so a read past the end shows under
// the address sanitizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/cookie_model.h"
#include "support/fixed_random.h"
#include "support/heap_copy.h"
#include "velquarin-web.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Parsed {
    VqResult result;
    Pairs cookies;
};

Parsed parse(const std::string &header, const VqCookieLimits *limits = nullptr)
{
    const velquarin_test::HeapText copy = velquarin_test::heap_copy(header);
    // Not null, so a refusal must set it to null.
    static int sentinel;
    VqCookies *cookies = reinterpret_cast<VqCookies *>(&sentinel);
    const VqResult result = vq_cookies_parse(&cookies, copy.get(), limits);
    Parsed parsed{result, {}};
    if (result != VQ_OK) {
        EXPECT_EQ(cookies, nullptr);
        return parsed;
    }
    for (std::size_t i = 0; i < vq_cookies_count(cookies); ++i) {
        const VqCookie *cookie = vq_cookies_at(cookies, i);
        parsed.cookies.emplace_back(cookie->name, cookie->value);
    }
    EXPECT_EQ(vq_cookies_at(cookies, vq_cookies_count(cookies)), nullptr);
    vq_cookies_free(cookies);
    return parsed;
}

TEST(CookieParse, AsBrowsersSendThem)
{
    struct Row {
        const char *header;
        Pairs cookies;
    };
    const Row rows[] = {
        {"", {}},
        {"sid=abc", {{"sid", "abc"}}},
        // RFC 6265 5.4: "; " between pairs; duplicates in the order sent,
        // the most specific path first.
        {"sid=new; theme=dark; sid=old", {{"sid", "new"}, {"theme", "dark"}, {"sid", "old"}}},
        {"__Host-sid=Zx9_-.~; __Secure-pref=1",
         {{"__Host-sid", "Zx9_-.~"}, {"__Secure-pref", "1"}}},
        {"empty=; other=1", {{"empty", ""}, {"other", "1"}}},
        // Spaces and tabs around a pair, and empty pieces, are nothing.
        {"  a=1 ;\tb=2\t;; ;c=3;", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        // The first '=' ends the name; the value may hold more.
        {"jwt=a.b=c==", {{"jwt", "a.b=c=="}}},
        // Quotes around a value are not part of it; one quote is no value.
        {"q=\"quoted\"; h=\"half; e=\"\"", {{"q", "quoted"}, {"e", ""}}},
        // What scripts store: spaces and commas inside a value.
        {"note=a b,c", {{"note", "a b,c"}}},
        // A nameless cookie (no '='), an empty name, a name that is not
        // a token: left out, the rest kept.
        {"lonely; =v; a b=1; a(b)=2; ok=yes", {{"ok", "yes"}}},
        // A value holding '\', '"' inside, a control byte or a byte above
        // 0x7F: not what a server sets, left out.
        {"a=x\\y; b=x\"y; c=x\x01y; d=caf\xc3\xa9; e=fine", {{"e", "fine"}}},
        // Names are bytes: never decoded, never folded.
        {"%5F_Host-sid=evil; __host-sid=folded; __Host-sid=real",
         {{"%5F_Host-sid", "evil"}, {"__host-sid", "folded"}, {"__Host-sid", "real"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.header);
        const Parsed parsed = parse(row.header);
        EXPECT_EQ(parsed.result, VQ_OK);
        EXPECT_EQ(parsed.cookies, row.cookies);
    }
}

// Only the exact name finds a cookie, the first of its name.
TEST(CookieParse, LookupByExactName)
{
    VqCookies *cookies = nullptr;
    ASSERT_EQ(vq_cookies_parse(&cookies,
                               "%5F_Host-sid=evil; __host-sid=folded; __Host-sid=real; "
                               "__Host-sid=second",
                               nullptr),
              VQ_OK);
    EXPECT_STREQ(vq_cookies_get(cookies, "__Host-sid"), "real");
    EXPECT_STREQ(vq_cookies_get(cookies, "__host-sid"), "folded");
    EXPECT_EQ(vq_cookies_get(cookies, "__HOST-SID"), nullptr);
    EXPECT_EQ(vq_cookies_get(cookies, "__Host-si"), nullptr);
    EXPECT_EQ(vq_cookies_get(cookies, "__Host-sid "), nullptr);
    EXPECT_EQ(vq_cookies_get(cookies, ""), nullptr);
    EXPECT_EQ(vq_cookies_get(cookies, nullptr), nullptr);
    EXPECT_EQ(vq_cookies_get(nullptr, "__Host-sid"), nullptr);
    vq_cookies_free(cookies);
}

TEST(CookieParse, NullArguments)
{
    EXPECT_EQ(vq_cookies_parse(nullptr, "a=1", nullptr), VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vq_cookies_read(nullptr, nullptr), VQ_ERROR_INVALID_ARGUMENT);
    VqCookies *cookies = nullptr;
    ASSERT_EQ(vq_cookies_parse(&cookies, nullptr, nullptr), VQ_OK);
    EXPECT_EQ(vq_cookies_count(cookies), 0u);
    vq_cookies_free(cookies);
    EXPECT_EQ(vq_cookies_count(nullptr), 0u);
    EXPECT_EQ(vq_cookies_at(nullptr, 0), nullptr);
    vq_cookies_free(nullptr);
}

// A cookie's length is its name and value; the header's, all of it.
TEST(CookieParse, LimitsRefuseAtTheirCapPlusOne)
{
    struct Row {
        const char *name;
        std::string header;
        VqCookieLimits limits;
        VqResult result;
    };
    const std::string ten = "n=" + std::string(9, 'v');             // a cookie of 10
    const std::string quoted = "n=\"" + std::string(7, 'v') + "\""; // 10, quotes counted
    const std::string nameless = std::string(10, 'x');              // 10, kept or not
    const std::string header = "a=1; " + ten + "; b=2";             // a header of 17
    const Row rows[] = {
        {"cookie at cap-1", ten, {11, 0}, VQ_OK},
        {"cookie at cap", ten, {10, 0}, VQ_OK},
        {"cookie at cap+1", ten, {9, 0}, VQ_ERROR_COOKIE_TOO_LONG},
        {"quoted cookie at cap+1", quoted, {9, 0}, VQ_ERROR_COOKIE_TOO_LONG},
        {"nameless piece at cap+1", nameless, {9, 0}, VQ_ERROR_COOKIE_TOO_LONG},
        {"spaces around are not counted", "   " + ten + "\t ", {10, 0}, VQ_OK},
        {"header at cap-1", header, {0, header.size() + 1}, VQ_OK},
        {"header at cap", header, {0, header.size()}, VQ_OK},
        {"header at cap+1", header, {0, header.size() - 1}, VQ_ERROR_COOKIE_HEADER_TOO_LONG},
        {"default cookie cap", "n=" + std::string(4095, 'v'), {0, 0}, VQ_OK},
        {"default cookie cap+1", "n=" + std::string(4096, 'v'), {0, 0}, VQ_ERROR_COOKIE_TOO_LONG},
        {"default header cap", "a=1;" + std::string(16380, ' '), {0, 0}, VQ_OK},
        {"default header cap+1",
         "a=1;" + std::string(16381, ' '),
         {0, 0},
         VQ_ERROR_COOKIE_HEADER_TOO_LONG},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse(row.header, &row.limits).result, row.result);
    }
}

// HTTP_COOKIE is read from the environment, where the server puts it.
TEST(CookieParse, ReadsHttpCookie)
{
    ASSERT_EQ(setenv("HTTP_COOKIE", "__Host-sid=s3; theme=dark", 1), 0);
    VqCookies *cookies = nullptr;
    ASSERT_EQ(vq_cookies_read(&cookies, nullptr), VQ_OK);
    EXPECT_STREQ(vq_cookies_get(cookies, "__Host-sid"), "s3");
    EXPECT_STREQ(vq_cookies_get(cookies, "theme"), "dark");
    vq_cookies_free(cookies);

    const VqCookieLimits tight = {4, 0};
    EXPECT_EQ(vq_cookies_read(&cookies, &tight), VQ_ERROR_COOKIE_TOO_LONG);
    EXPECT_EQ(cookies, nullptr);

    ASSERT_EQ(unsetenv("HTTP_COOKIE"), 0);
    ASSERT_EQ(vq_cookies_read(&cookies, nullptr), VQ_OK);
    EXPECT_EQ(vq_cookies_count(cookies), 0u);
    vq_cookies_free(cookies);
}

// Random headers made of the pieces that matter, against the model.
TEST(CookieParse, AgreesWithTheModel)
{
    const std::string parts[] = {"a",  "b", "__Host-", "=", "=",  ";",   "; ",   " ",        "\t",
                                 "\"", "v", "x y",     ",", "\\", "%41", "\x7f", "\xc3\xa9", "("};
    velquarin_test::FixedRandom random;
    for (int round = 0; round < 20000; ++round) {
        std::string header;
        const std::uint32_t count = random.next(12);
        for (std::uint32_t i = 0; i < count; ++i)
            header += parts[random.next(sizeof parts / sizeof parts[0])];
        const VqCookieLimits limits = {1 + random.next(8), 1 + random.next(40)};
        const velquarin_test::ModelCookies want = velquarin_test::model_parse_cookies(
            header, {limits.max_cookie_length, limits.max_header_length});
        const Parsed have = parse(header, &limits);
        SCOPED_TRACE(header);
        const VqResult want_result =
            want.outcome == velquarin_test::ModelCookieOutcome::Ok ? VQ_OK
            : want.outcome == velquarin_test::ModelCookieOutcome::CookieTooLong
                ? VQ_ERROR_COOKIE_TOO_LONG
                : VQ_ERROR_COOKIE_HEADER_TOO_LONG;
        ASSERT_EQ(have.result, want_result);
        ASSERT_EQ(have.cookies, want.cookies);
    }
}

} // namespace
