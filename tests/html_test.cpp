// HTML escaping, as a table of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/heap_copy.h"

using namespace velquarin_test;

namespace {

struct Case {
    const char *input;
    const char *expected; // nullptr: the call must return NULL
};

TEST(HtmlEscape, Table)
{
    static const Case rows[] = {
        {nullptr, nullptr},
        {"", ""},
        {"plain text", "plain text"},
        {"<b>x & y's</b>", "&lt;b&gt;x &amp; y&#x27;s&lt;/b&gt;"},
        {"\"", "&quot;"},
        {"one\r\ntwo\r\n", "one<br/>\ntwo<br/>\n"}, // CR LF: one break, one LF
        {"a\rb\bc\td", "abc\td"},                   // CR and backspace go, tab stays
        {"&amp;", "&amp;amp;"},                     // escaped again, never recognised
        {"\"\"\"\"\"\"", "&quot;&quot;&quot;&quot;&quot;&quot;"},
        {"\xc3\xa9\x01\x7f", "\xc3\xa9\x01\x7f"}, // other bytes pass unchanged
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE("input " + describe(row.input));
        HeapText input = heap_copy(row.input);
        Result got(cgi_util_str_htmlescape(input.get()));
        EXPECT_EQ(describe(got.get()), describe(row.expected));
    }
}

// Six is the longest replacement, so the worst case is exactly 6n.
TEST(HtmlEscape, WorstCaseIsSixTimesTheInput)
{
    for (const char *worst : {"''''''", "\n\n\n\n\n\n", "\"\"\"\"\"\""}) {
        Result got(cgi_util_str_htmlescape(worst));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::strlen(got.get()), 6 * std::strlen(worst)) << describe(worst);
    }
}

} // namespace

namespace {

// The escaper works on wide blocks: a byte that needs work must be found at
// every position of a block, across block edges and in the tail.
TEST(HtmlEscape, SpecialBytesAtEveryOffset)
{
    const Case specials[] = {
        {"<", "&lt;"}, {"'", "&#x27;"}, {"\n", "<br/>\n"},
        {"\r", ""},    {"\b", ""},      {"&\r\"", "&amp;&quot;"},
    };
    for (const Case &special : specials) {
        for (std::size_t length = 0; length <= 80; ++length) {
            for (std::size_t offset = 0; offset <= length; ++offset) {
                const std::string input =
                    std::string(offset, 'x') + special.input + std::string(length - offset, 'x');
                const std::string expected =
                    std::string(offset, 'x') + special.expected + std::string(length - offset, 'x');
                HeapText copy = heap_copy(input.c_str());
                Result got(cgi_util_str_htmlescape(copy.get()));
                ASSERT_EQ(describe(got.get()), describe(expected.c_str()))
                    << "input " << describe(input.c_str());
            }
        }
    }
}

// Runs of dropped bytes long enough to fill whole blocks.
std::string repeated(std::size_t count, const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST(HtmlEscape, LongRunsOfDroppedBytes)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    std::vector<Row> rows = {
        {"a" + std::string(100, '\r') + "b" + std::string(40, '\b') + "c", "abc"},
    };
    // Long replacements and then bytes that vanish: the result is far
    // shorter than the input, so the wide stores near its end must still
    // fit in it, wherever the text starts in a block.
    for (const char dropped : {'\r', '\b'}) {
        for (const std::size_t before : {0u, 1u, 2u, 7u, 15u, 16u, 17u, 31u, 32u, 33u}) {
            for (const char *after : {"", "z"}) {
                const std::string lead(before, 'a');
                rows.push_back({lead + std::string(32, '"') + std::string(64, dropped) + after,
                                lead + repeated(32, "&quot;") + after});
                rows.push_back({lead + std::string(48, '<') + std::string(128, dropped) + after,
                                lead + repeated(48, "&lt;") + after});
            }
        }
    }
    for (const Row &row : rows) {
        SCOPED_TRACE("input " + describe(row.input.c_str()));
        HeapText input = heap_copy(row.input);
        Result got(cgi_util_str_htmlescape(input.get()));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got.get()), row.expected);
    }
}

} // namespace

namespace {

// The table applied one byte at a time: what every path must give.
std::string escape_bytewise(const std::string &text)
{
    static const std::map<char, std::string> kReplaced = {
        {'&', "&amp;"},   {'<', "&lt;"},     {'>', "&gt;"}, {'"', "&quot;"},
        {'\'', "&#x27;"}, {'\n', "<br/>\n"}, {'\r', ""},    {'\b', ""},
    };
    std::string out;
    for (const char c : text) {
        const auto replaced = kReplaced.find(c);
        out += replaced != kReplaced.end() ? replaced->second : std::string(1, c);
    }
    return out;
}

// The wide path stores whole blocks and replacement words, and runs only
// while a step's worst case still fits in the exact-size result: texts of
// a few hundred bytes, from no special byte to nothing else, reach it.
TEST(HtmlEscape, LongTextsOfEveryDensity)
{
    static const char kSpecial[] = "&<>\"'\n\r\b";
    static const char kPlain[] = "ax \t~\xc3\xa9\x01";
    std::uint32_t state = 2463534242u; // xorshift, fixed: the same texts every run
    const auto next = [&state](std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % bound;
    };
    for (const std::uint32_t percent : {0u, 2u, 10u, 30u, 70u, 100u}) {
        for (const std::size_t length : {64u, 200u, 255u, 256u, 300u, 513u, 1500u}) {
            std::string text(length, '\0');
            for (char &c : text)
                c = next(100) < percent ? kSpecial[next(sizeof kSpecial - 1)]
                                        : kPlain[next(sizeof kPlain - 1)];
            HeapText copy = heap_copy(text.c_str());
            Result got(cgi_util_str_htmlescape(copy.get()));
            ASSERT_EQ(describe(got.get()), describe(escape_bytewise(text).c_str()))
                << percent << "% special, " << length << " bytes";
        }
    }
}

} // namespace
