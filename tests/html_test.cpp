// SPDX-License-Identifier: ISC
// HTML escaping, as a table of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixed_random.h"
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

std::string repeated(std::size_t count, const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Runs of dropped bytes long enough to fill whole blocks.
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
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#x27;";
            break;
        case '\n':
            out += "<br/>\n";
            break;
        case '\r':
        case '\b':
            break;
        default:
            out += c;
        }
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
    FixedRandom random;
    for (const std::uint32_t percent : {0u, 2u, 10u, 30u, 70u, 100u}) {
        for (const std::size_t length : {64u, 200u, 255u, 256u, 300u, 513u, 1500u, 4100u}) {
            std::string text(length, '\0');
            for (char &c : text)
                c = random.next(100) < percent ? kSpecial[random.next(sizeof kSpecial - 1)]
                                               : kPlain[random.next(sizeof kPlain - 1)];
            HeapText copy = heap_copy(text.c_str());
            Result got(cgi_util_str_htmlescape(copy.get()));
            ASSERT_EQ(describe(got.get()), describe(escape_bytewise(text).c_str()))
                << percent << "% special, " << length << " bytes";
        }
    }
}

// Every byte value through the wide path, in every lane of a block: the
// block tests fold bytes together, which a text of a few characters cannot
// show to be right.
TEST(HtmlEscape, EveryByteValueInEveryLane)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    for (std::size_t shift = 0; shift < 32; ++shift) {
        // Room for the wide path's worst case after the bytes, so that it
        // runs over all of them.
        const std::string text = std::string(shift, 'q') + all + all + std::string(480, 'q');
        HeapText copy = heap_copy(text.c_str());
        Result got(cgi_util_str_htmlescape(copy.get()));
        ASSERT_EQ(describe(got.get()), describe(escape_bytewise(text).c_str()))
            << "shifted by " << shift;
    }
}

// The wide path takes the first special bytes of a 32-byte step without
// looking at how many there are, and a span of 64 with none at all in one
// go: two special bytes at every pair of offsets up to three steps apart
// land in one step or in neighbouring ones, near the start and near the
// end, with a dropped byte between them or not.
TEST(HtmlEscape, SpecialPairsAtEveryTwoOffsets)
{
    static const char kSpecial[] = "&<>\"'\n\r\b";
    // A step needs room for six times its bytes in the result, so the
    // wide path runs only on the front of a text of a few hundred bytes.
    for (const std::size_t length : {240u, 300u, 480u}) {
        for (std::size_t first = 0; first < length; ++first) {
            for (std::size_t second = first + 1; second < length && second - first <= 96;
                 ++second) {
                std::string text(length, 'q');
                text[first] = kSpecial[first % (sizeof kSpecial - 1)];
                text[second] = kSpecial[(second + 3) % (sizeof kSpecial - 1)];
                if (second - first > 1 && first % 2 == 0)
                    text[(first + second) / 2] = '\r';
                HeapText copy = heap_copy(text.c_str());
                Result got(cgi_util_str_htmlescape(copy.get()));
                ASSERT_EQ(describe(got.get()), describe(escape_bytewise(text).c_str()))
                    << "special bytes at " << first << " and " << second << " of " << length;
            }
        }
    }
}

} // namespace
