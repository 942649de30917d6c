// SPDX-License-Identifier: ISC
// The string functions of velquarin.hpp against the C functions, for each
// kind of text they take, what a NUL byte inside a text means, and the
// owner of their results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "velquarin.hpp"

namespace {

namespace vq = velquarin;
using namespace std::string_literals;

enum class Function { decode, encode, escape };

vq::String call_cxx(Function function, vq::Text text)
{
    switch (function) {
    case Function::decode:
        return vq::url_decode(text);
    case Function::encode:
        return vq::url_encode(text);
    case Function::escape:
        return vq::html_escape(text);
    }
    return {};
}

vq::String call_c(Function function, const char *text)
{
    switch (function) {
    case Function::decode:
        return vq::String(cgi_util_str_urldecode(text));
    case Function::encode:
        return vq::String(cgi_util_str_urlencode(text));
    case Function::escape:
        return vq::String(cgi_util_str_htmlescape(text));
    }
    return {};
}

std::string describe(const vq::String &result)
{
    return result ? "\"" + std::string(result.view()) + "\"" : "(empty)";
}

TEST(CxxStrings, EveryKindOfTextGivesTheCResult)
{
    struct Case {
        Function function;
        const char *text;
    };
    const Case cases[] = {
        {Function::decode, "a+b%20c"},  {Function::decode, "%41%7f"},
        {Function::decode, "100%"},     {Function::decode, "%c3%a9"},
        {Function::decode, "x%00y"},    {Function::decode, ""},
        {Function::encode, "a b&c=d"},  {Function::encode, "~'\xc3\xa9"},
        {Function::encode, ""},         {Function::escape, "<b>x & y's</b>"},
        {Function::escape, "1\r\n2\b"}, {Function::escape, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const vq::String expected = call_c(c.function, c.text);
        const std::string owned = c.text;
        // The same bytes inside a longer buffer: the view does not end in
        // a NUL byte, so the function must copy it, not read past it.
        const std::string longer = owned + "%zz<&";
        const std::string_view view(longer.data(), owned.size());
        for (const vq::String &result : {call_cxx(c.function, c.text), call_cxx(c.function, owned),
                                         call_cxx(c.function, view)}) {
            EXPECT_EQ(describe(result), describe(expected));
        }
    }
}

// The C functions end a text at its first NUL byte. A C string ends there
// by definition; a sized text holding one is refused instead of cut short,
// for no function could see its tail.
TEST(CxxStrings, ANulByteInsideASizedTextIsRefused)
{
    const std::string with_nul = "safe\0<script>"s;
    for (const Function function : {Function::decode, Function::encode, Function::escape}) {
        SCOPED_TRACE(static_cast<int>(function));
        EXPECT_FALSE(call_cxx(function, with_nul));
        EXPECT_FALSE(call_cxx(function, std::string_view(with_nul)));
        EXPECT_FALSE(call_cxx(function, "\0"s));
        EXPECT_FALSE(call_cxx(function, std::string_view("ab\0", 3)));
        // The same bytes as a C string: its text is "safe".
        EXPECT_EQ(describe(call_cxx(function, with_nul.c_str())),
                  describe(call_c(function, "safe")));
    }
    for (const Function function : {Function::decode, Function::encode, Function::escape})
        EXPECT_FALSE(call_cxx(function, static_cast<const char *>(nullptr)));
}

TEST(CxxStrings, OwnerMovesAndReleases)
{
    vq::String first = vq::url_encode("a b");
    const char *text = first.c_str();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(first.view(), "a+b");

    vq::String second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.c_str(), nullptr);
    EXPECT_TRUE(first.view().empty());
    EXPECT_EQ(second.c_str(), text);

    // Assigning over a held string releases it (a leak otherwise).
    vq::String third = vq::html_escape("<");
    third = std::move(second);
    EXPECT_EQ(third.c_str(), text);
    vq::String &same = third;
    third = std::move(same);
    EXPECT_EQ(third.c_str(), text);

    const std::string_view view = third;
    EXPECT_EQ(view, "a+b");

    char *raw = third.release();
    EXPECT_FALSE(third);
    third.reset(raw);
    third.reset(raw); // the same string again: kept, not freed
    EXPECT_EQ(third.view(), "a+b");
    third.reset(cgi_util_str_urlencode("c"));
    EXPECT_EQ(third.view(), "c");
    third.reset();
    EXPECT_FALSE(third);
}

TEST(CxxStrings, ResultsChainWithoutAView)
{
    // A String is itself a text: the result of one function feeds the next.
    const vq::String decoded = vq::url_decode("%3Cb%3E+x");
    const vq::String escaped = vq::html_escape(decoded);
    EXPECT_EQ(escaped.view(), "&lt;b&gt; x");
    const vq::String round_trip = vq::url_encode(vq::url_decode("a%26b"));
    EXPECT_EQ(round_trip.view(), "a%26b");
    // An empty result is an empty (NULL) text, as in C.
    EXPECT_FALSE(vq::html_escape(vq::url_decode("%zz")));
}

} // namespace
