// SPDX-License-Identifier: ISC
// The block engine (src/util/byte_expansion.h) through every codec built
// on it: one set of generators, each codec a row with its transform, a
// model applied one byte at a time from the codec's rules rather than the
// library's tables, and bytes of each kind. The generators aim at what the
// engine does: wide blocks, whose special bytes are found by range and
// bit tests; steps of two blocks whose first special bytes are taken
// without counting them; spans without any taken in one go; and stores
// that run ahead of the result, which must still fit in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/every_offset.h"
#include "support/fixed_random.h"
#include "support/heap_copy.h"

using namespace velquarin_test;

namespace {

// ---- The codecs --------------------------------------------------------

// Exactly 69 bytes stay as they are and space becomes '+'; every other
// byte is three characters.
std::string url_encoded_byte(unsigned char c)
{
    static const std::string_view kKept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!()*-._";
    if (c == ' ')
        return "+";
    if (kKept.find(static_cast<char>(c)) != std::string_view::npos)
        return std::string(1, static_cast<char>(c));
    char escape[4];
    g_snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned>(c));
    return escape;
}

std::string url_encode_bytewise(std::string_view text)
{
    std::string out;
    for (const char byte : text)
        out += url_encoded_byte(static_cast<unsigned char>(byte));
    return out;
}

std::string html_escape_bytewise(std::string_view text)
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

struct Codec {
    const char *name;
    char *(*transform)(const char *);
    std::string (*model)(std::string_view);
    // Bytes the block path writes one at a time, and bytes it writes a
    // block at a time; the first plain byte fills the texts around others.
    std::string_view special;
    std::string_view plain;
    std::size_t longest;            // the most bytes one byte becomes
    std::string_view longest_bytes; // bytes that become that many
    // A special byte alone, with what it becomes, written out.
    std::vector<Replacement> replacements;
    // Texts for two special bytes at every pair of offsets: just long
    // enough for the block path and longer. A codec whose bytes may become
    // nothing runs a step only with room for its worst case left in the
    // exact-size result, so its texts are a few hundred bytes, the block
    // path runs on their front, and pairs are taken up to three steps
    // apart. Between the two goes a byte that the block copy changes or
    // that becomes nothing.
    std::vector<std::size_t> pair_lengths;
    std::size_t pair_reach;
    char between;
};

void PrintTo(const Codec &codec, std::ostream *out)
{
    *out << codec.name;
}

const Codec kCodecs[] = {
    {
        "UrlEncode",
        cgi_util_str_urlencode,
        url_encode_bytewise,
        "&\xff\n=%+/~\"\x01\x7f\x80\xc3\xa9",
        "zaAZ09!()*-._ ",
        3,
        "&\xff~'\n\x01",
        {{"&", "%26"}, {" ", "+"}, {"\xff", "%ff"}, {"~", "%7e"}},
        {99, 100, 101, 160},
        160,
        ' ',
    },
    {
        "HtmlEscape",
        cgi_util_str_htmlescape,
        html_escape_bytewise,
        "&<>\"'\n\r\b",
        "xa \t~\xc3\xa9\x01",
        6,
        "'\n\"",
        {{"<", "&lt;"},
         {"'", "&#x27;"},
         {"\n", "<br/>\n"},
         {"\r", ""},
         {"\b", ""},
         {"&\r\"", "&amp;&quot;"}},
        {240, 300, 480},
        96,
        '\r',
    },
};

class BlockEngine : public ::testing::TestWithParam<Codec> {
protected:
    const Codec &codec() const { return GetParam(); }
    char filler() const { return codec().plain[0]; }

    // The codec's result for text, from a block of the text's own size,
    // against its model.
    ::testing::AssertionResult matches_model(const std::string &text) const
    {
        HeapText copy = heap_copy(text);
        Result got(codec().transform(copy.get()));
        const std::string want = codec().model(text);
        if (got != nullptr && want == got.get())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "input " << describe(text.c_str()) << ": have " << describe(got.get())
               << ", want " << describe(want.c_str());
    }
};

// Every byte value 1..255 as it is written alone.
std::string every_byte_value()
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    return all;
}

// ---- The generators ----------------------------------------------------

TEST_P(BlockEngine, SpecialBytesAtEveryOffset)
{
    for (const Replacement &replacement : codec().replacements)
        expect_at_every_offset(codec().transform, filler(), replacement);
}

TEST_P(BlockEngine, EveryByteValueAlone)
{
    for (const char c : every_byte_value())
        ASSERT_TRUE(matches_model(std::string(1, c)));
}

// The same inside a text long enough for the block path, at every place in
// a block and in the tail after the last whole one.
TEST_P(BlockEngine, EveryByteValueInsideALongText)
{
    constexpr std::size_t kLength = 80;
    for (const char c : every_byte_value()) {
        for (std::size_t offset = 0; offset < kLength; ++offset) {
            std::string text(kLength, filler());
            text[offset] = c;
            ASSERT_TRUE(matches_model(text))
                << "byte " << +static_cast<unsigned char>(c) << " at " << offset;
        }
    }
}

// Every byte value through the block path, in every lane of a block: the
// block tests are ranges and folded bits, whose edges a text of a few
// characters misses. After the bytes, 80 plain ones leave the last of them
// to the byte-at-a-time tail; 480 leave room for the block path's worst
// case, so that it runs over all of them.
TEST_P(BlockEngine, EveryByteValueInEveryLane)
{
    const std::string all = every_byte_value();
    for (const std::size_t room : {80u, 480u}) {
        for (std::size_t shift = 0; shift < 32; ++shift) {
            const std::string text =
                std::string(shift, filler()) + all + all + std::string(room, filler());
            ASSERT_TRUE(matches_model(text)) << "shifted by " << shift << ", " << room << " after";
        }
    }
}

// The longest a result can be: longest bytes for each byte of the text.
TEST_P(BlockEngine, LongestBytesGiveTheWorstCase)
{
    for (const char c : codec().longest_bytes) {
        const std::string text(6, c);
        HeapText copy = heap_copy(text);
        Result got(codec().transform(copy.get()));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::strlen(got.get()), codec().longest * text.size()) << describe(text.c_str());
    }
}

// A step's first special bytes are taken without asking how many there
// are, and a span with none at all in one go: two special bytes at every
// pair of offsets land in one step, in neighbouring steps or farther
// apart, near the start and near the end, with a byte between them or not.
TEST_P(BlockEngine, SpecialPairsAtEveryTwoOffsets)
{
    const std::string_view special = codec().special;
    for (const std::size_t length : codec().pair_lengths) {
        for (std::size_t first = 0; first < length; ++first) {
            for (std::size_t second = first + 1;
                 second < length && second - first <= codec().pair_reach; ++second) {
                std::string text(length, filler());
                text[first] = special[first % special.size()];
                text[second] = special[(second + 3) % special.size()];
                if (second - first > 1 && first % 2 == 0)
                    text[(first + second) / 2] = codec().between;
                ASSERT_TRUE(matches_model(text))
                    << "special bytes at " << first << " and " << second << " of " << length;
            }
        }
    }
}

// Random texts from no special byte to nothing else, at lengths around
// where each path starts and well past it.
TEST_P(BlockEngine, LongTextsOfEveryDensity)
{
    const std::string_view special = codec().special;
    const std::string_view plain = codec().plain;
    FixedRandom random;
    for (const std::uint32_t percent : {0u, 1u, 2u, 3u, 6u, 10u, 30u, 70u, 100u}) {
        for (const std::size_t length : {31u, 64u, 67u, 68u, 69u, 99u, 100u, 101u, 131u, 164u, 200u,
                                         255u, 256u, 300u, 513u, 1500u, 4100u}) {
            for (int round = 0; round < 20; ++round) {
                std::string text(length, '\0');
                for (char &c : text)
                    c = random.next(100) < percent
                            ? special[random.next(static_cast<std::uint32_t>(special.size()))]
                            : plain[random.next(static_cast<std::uint32_t>(plain.size()))];
                ASSERT_TRUE(matches_model(text))
                    << percent << "% special, " << length << " bytes, round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, BlockEngine, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<Codec> &row) {
                             return std::string(row.param.name);
                         });

} // namespace
