// SPDX-License-Identifier: ISC
// The C++ interface to cookies and the CGI environment: owners, views and
// std::optional where a value may be absent, each against the C call it
// wraps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/stdout_capture.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;

// What one call returned, with the bytes it wrote to standard output.
struct Printed {
    int result;
    std::string bytes;
};

// Runs the call while standard output is captured. The result is kept first, and finish() is asked
// for the bytes after the call has printed.
Printed capture(const std::function<int()> &call)
{
    velquarin_test::StdoutCapture file;
    const int result = call();
    return {result, file.finish()};
}

TEST(CxxCookies, ParseIterateAndLookUp)
{
    // The name "sid" comes twice: iteration gives both in header order, while a lookup by name
    // gives the first, "new".
    auto [result, cookies] = vq::Cookies::parse("sid=new; theme=dark; sid=old");
    ASSERT_EQ(result, vq::CookieResult::ok);
    ASSERT_TRUE(cookies);
    EXPECT_EQ(cookies.size(), 3u);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const vq::Cookie cookie : cookies)
        seen.emplace_back(cookie.name, cookie.value);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"sid", "new"}, {"theme", "dark"}, {"sid", "old"}}));
    ASSERT_TRUE(cookies.value("sid"));
    EXPECT_EQ(*cookies.value("sid"), "new");
    EXPECT_EQ(cookies.value("absent"), std::nullopt);
    // A view of a longer text is compared in place; a NUL never matches.
    const std::string longer = "themes";
    // The view covers five of the six letters, "theme", with no NUL after it, so the comparison
    // has to go by length.
    EXPECT_EQ(*cookies.value(std::string_view(longer.data(), 5)), "dark");
    // Cut at its NUL, this name would be "sid" and wrongly match.
    EXPECT_EQ(cookies.value(std::string_view("sid\0x", 5)), std::nullopt);
}

TEST(CxxCookies, RefusalsLeaveTheOwnerEmpty)
{
    // The cookie is 22 bytes long with a 20-byte value, well over the limit of 8. The owner that
    // comes back can still be iterated and searched, and acts as an empty one.
    auto too_long = vq::Cookies::parse("n=" + std::string(20, 'v'), {.max_cookie_length = 8});
    EXPECT_EQ(too_long.result, vq::CookieResult::error_cookie_too_long);
    EXPECT_FALSE(too_long);
    EXPECT_FALSE(too_long.cookies);
    EXPECT_TRUE(too_long.cookies.empty());
    EXPECT_EQ(too_long.cookies.begin(), too_long.cookies.end());
    EXPECT_EQ(too_long.cookies.value("n"), std::nullopt);

    // Eight bytes of header against a limit of four; this limit has its own result, apart from the
    // one for a single cookie.
    auto header = vq::Cookies::parse("a=1; b=2", {.max_header_length = 4});
    EXPECT_EQ(header.result, vq::CookieResult::error_header_too_long);
    // The C calls end a text at its first NUL: a view holding one is
    // refused, not cut short.
    auto nul = vq::Cookies::parse(std::string_view("a=1\0b=2", 7));
    EXPECT_EQ(nul.result, vq::CookieResult::error_invalid_argument);
}

TEST(CxxCookies, ReadMoveAndRelease)
{
    setenv("HTTP_COOKIE", "__Host-sid=s3", 1);
    auto [result, cookies] = vq::Cookies::read();
    // The variable goes away before the cookies are used, so the lookups below depend on the
    // parsed record and not on the environment.
    unsetenv("HTTP_COOKIE");
    ASSERT_EQ(result, vq::CookieResult::ok);
    vq::Cookies moved = std::move(cookies);
    EXPECT_FALSE(cookies);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved.value("__Host-sid"), "s3");
    // From here the test owns the record, until reset() hands it back to an owner that will free
    // it.
    VqCookies *raw = moved.release();
    EXPECT_FALSE(moved);
    EXPECT_STREQ(vq_cookies_get(raw, "__Host-sid"), "s3");
    moved.reset(raw);
    EXPECT_TRUE(moved);
}

TEST(CxxCookies, SetAndDelete)
{
    // The defaults already meet what browsers ask of a __Host- cookie: Secure, Path=/ and no
    // Domain.
    EXPECT_EQ(capture([] { return vq::response::cookie("__Host-sid", "abc"); }).bytes,
              "Set-Cookie: __Host-sid=abc; Path=/; Secure; HttpOnly; SameSite=Lax\r\n");
    vq::CookieOptions options;
    // Four characters of the longer text, so the header must say Path=/app and nothing of "/more".
    options.path = std::string_view("/app/more", 4);
    options.domain = "example.org";
    options.max_age = 60;
    options.same_site = vq::SameSite::strict;
    options.http_only = false;
    EXPECT_EQ(
        capture([&] { return vq::response::cookie(std::string("pref"), "1", options); }).bytes,
        "Set-Cookie: pref=1; Max-Age=60; Domain=example.org; Path=/app; Secure; "
        "SameSite=Strict\r\n");
    // Browsers tell cookies apart by name, domain and path, so a deletion has to repeat the Domain
    // and Path the cookie was set with. Max-Age is 0 here, not the 60 from the options.
    EXPECT_EQ(capture([&] { return vq::response::delete_cookie("pref", options); }).bytes,
              "Set-Cookie: pref=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
              "Domain=example.org; Path=/app; Secure; SameSite=Strict\r\n");

    // Refused, nothing printed: the C call's rules, and a NUL anywhere.
    vq::CookieOptions insecure;
    // Both the __Host- and the __Secure- prefix require Secure, so names with either are refused
    // under these options.
    insecure.secure = false;
    vq::CookieOptions nul_path;
    // The explicit length carries the NUL into the view; built from the literal alone, the path
    // would be a valid "/a".
    nul_path.path = std::string_view("/a\0b", 4);
    vq::CookieOptions nul_domain;
    nul_domain.domain = std::string_view("a\0b", 3);
    const std::function<int()> refused[] = {
        [&] { return vq::response::cookie("__Host-sid", "abc", insecure); },
        [] { return vq::response::cookie("sid", "a b"); },
        [] { return vq::response::cookie("sid", nullptr); },
        [] { return vq::response::cookie(nullptr, "1"); },
        [] { return vq::response::cookie(std::string_view("s\0d", 3), "1"); },
        [] { return vq::response::cookie("sid", std::string("a\0b", 3)); },
        [&] { return vq::response::cookie("sid", "1", nul_path); },
        [&] { return vq::response::cookie("sid", "1", nul_domain); },
        [&] { return vq::response::delete_cookie("__Secure-x", insecure); },
        [&] { return vq::response::delete_cookie("sid", nul_path); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        // Each refusal gets its own capture, so bytes printed by one call cannot be counted
        // against another.
        const Printed printed = capture(refused[i]);
        EXPECT_EQ(printed.result, -1);
        // A failure result alone is not enough: a header begun before the refusal would already be
        // in the response.
        EXPECT_EQ(printed.bytes, "");
    }
}

TEST(CxxEnvironment, OptionalWhereAbsent)
{
    setenv("REMOTE_ADDR", "192.0.2.1", 1);
    // Starts with a valid number, yet must give no port instead of 80.
    setenv("REMOTE_PORT", "80x", 1);
    setenv("SERVER_PORT", "8443", 1);
    setenv("HTTPS", "on", 1);
    setenv("PATH_INFO", "/a", 1);
    // Unset on purpose, so the absent case does not depend on what the test process inherited.
    unsetenv("SCRIPT_NAME");
    setenv("HTTP_USER_AGENT", "curl/8", 1);
    // A request header named Proxy would arrive in this variable, so the lookup below must report
    // it absent although it is set.
    setenv("HTTP_PROXY", "http://evil.example", 1);
    EXPECT_EQ(vq::environment::remote_addr(), "192.0.2.1");
    EXPECT_EQ(vq::environment::remote_port(), std::nullopt);
    EXPECT_EQ(vq::environment::server_port(), 8443);
    EXPECT_TRUE(vq::environment::https());
    EXPECT_EQ(vq::environment::path_info(), "/a");
    EXPECT_EQ(vq::environment::script_name(), std::nullopt);
    EXPECT_EQ(vq::environment::header("User-Agent"), "curl/8");
    // Ten of the eleven characters, which leaves out the "!". The next check keeps eleven with a
    // NUL as the last, and that name is refused.
    EXPECT_EQ(vq::environment::header(std::string_view("User-Agent!", 10)), "curl/8");
    EXPECT_EQ(vq::environment::header(std::string_view("User-Agent\0", 11)), std::nullopt);
    EXPECT_EQ(vq::environment::header("Proxy"), std::nullopt);
    EXPECT_EQ(vq::environment::header(nullptr), std::nullopt);
    for (const char *name : {"REMOTE_ADDR", "REMOTE_PORT", "SERVER_PORT", "HTTPS", "PATH_INFO",
                             "HTTP_USER_AGENT", "HTTP_PROXY"})
        unsetenv(name);
    // The same calls now answer differently, so values come from the environment at each call and
    // are not kept from the earlier ones.
    EXPECT_FALSE(vq::environment::https());
    EXPECT_EQ(vq::environment::remote_addr(), std::nullopt);
}

} // namespace
