// SPDX-License-Identifier: ISC
// HTML escaping, as tables of cases; its block path is tested with the
// encoder's in block_engine_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/heap_copy.h"
#include "support/text_cases.h"

using namespace velquarin_test;

namespace {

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
    expect_rows(cgi_util_str_htmlescape, rows);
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
