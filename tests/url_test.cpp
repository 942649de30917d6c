// SPDX-License-Identifier: ISC
// URL form decoding and encoding, as tables of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/fixed_random.h"
#include "support/form_model.h"
#include "support/heap_copy.h"

using namespace velquarin_test;

namespace {

struct Case {
    const char *input;
    const char *expected; // nullptr: the call must return NULL
};

void expect_rows(char *(*transform)(const char *), const Case *rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Case &row = rows[i];
        SCOPED_TRACE("input " + describe(row.input));
        HeapText input = heap_copy(row.input);
        Result got(transform(input.get()));
        EXPECT_EQ(describe(got.get()), describe(row.expected));
    }
}

TEST(UrlDecode, Table)
{
    static const Case rows[] = {
        {nullptr, nullptr},
        {"", ""},
        {"abc", "abc"},
        {"a+b%20c", "a b c"},
        {"%41", "A"},
        {"abc%41", "abcA"},
        {"%7f", "\x7f"},
        {"%7F", "\x7f"},
        {"%2B", "+"}, // a decoded byte is not looked at again
        {"%2541", "%41"},
        {"+++", "   "},
        {"%26%3D", "&="},
        {"\xc3\xa9", "\xc3\xa9"}, // raw bytes above 0x7F pass unchanged
        // Incomplete, non-hexadecimal and above-0x7F escapes fail whole.
        {"%", nullptr},
        {"%4", nullptr},
        {"100%", nullptr},
        {"a%4", nullptr},
        {"%zz", nullptr},
        {"%g1", nullptr},
        {"%1g", nullptr},
        {"%80", nullptr},
        {"%ff", nullptr},
        {"%c3%a9", nullptr},
        {"ok%41then%", nullptr},
        // An escaped zero ends the result, but the rest is still checked.
        {"x%00y", "x"},
        {"x%00y%41", "x"},
        {"x%00%zz", nullptr},
        {"%00", ""},
    };
    expect_rows(cgi_util_str_urldecode, rows, std::size(rows));
}

TEST(UrlEncode, Table)
{
    static const Case rows[] = {
        {nullptr, nullptr},
        {"", ""},
        {"a b&c=d/e", "a+b%26c%3dd%2fe"},
        {"~'", "%7e%27"},
        {"\xc3\xa9", "%c3%a9"},
        {"A-Z_a.z!*()09", "A-Z_a.z!*()09"},
        {"+%", "%2b%25"},
        {"\x01\x1f\x7f\x80\xff", "%01%1f%7f%80%ff"},
        {"\"#$,:;<>?@[\\]^`{|}", "%22%23%24%2c%3a%3b%3c%3e%3f%40%5b%5c%5d%5e%60%7b%7c%7d"},
    };
    expect_rows(cgi_util_str_urlencode, rows, std::size(rows));
}

// Exactly 69 bytes stay as they are and space becomes '+'; every other byte
// is three characters, so n bytes never give more than 3n.
std::string encoded_byte(int c)
{
    const std::string kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!()*-._";
    if (c == ' ')
        return "+";
    if (kept.find(static_cast<char>(c)) != std::string::npos)
        return std::string(1, static_cast<char>(c));
    char escape[4];
    g_snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned>(c));
    return escape;
}

TEST(UrlEncode, EveryByteValue)
{
    for (int c = 1; c < 256; ++c) {
        const char text[] = {static_cast<char>(c), '\0'};
        Result got(cgi_util_str_urlencode(text));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got.get()), encoded_byte(c)) << "byte " << c;
    }
}

// The same inside a text long enough for the block path, at every place in
// a block and in the tail after the last whole one.
TEST(UrlEncode, EveryByteValueInsideALongText)
{
    constexpr std::size_t kLength = 80;
    for (int c = 1; c < 256; ++c) {
        for (std::size_t offset = 0; offset < kLength; ++offset) {
            std::string text(kLength, 'z');
            text[offset] = static_cast<char>(c);
            const std::string expected =
                std::string(offset, 'z') + encoded_byte(c) + std::string(kLength - offset - 1, 'z');
            HeapText copy = heap_copy(text);
            Result got(cgi_util_str_urlencode(copy.get()));
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(std::string(got.get()), expected) << "byte " << c << " at " << offset;
        }
    }
}

// Decoding what the encoder made gives the text back for 7-bit bytes.
TEST(UrlRoundTrip, SevenBitText)
{
    std::string all;
    for (int c = 1; c < 128; ++c)
        all += static_cast<char>(c);
    Result encoded(cgi_util_str_urlencode(all.c_str()));
    ASSERT_NE(encoded, nullptr);
    EXPECT_LE(std::strlen(encoded.get()), 3 * all.size());
    Result decoded(cgi_util_str_urldecode(encoded.get()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(decoded.get()), all);
}

} // namespace

namespace {

// The transforms work on wide blocks; a byte that needs work must be found
// at every position of a block and across block edges, and the tail after
// the last whole block must be handled the same way.
struct Special {
    const char *text;     // placed into a run of filler
    const char *replaced; // what it becomes
};

void expect_at_every_offset(char *(*transform)(const char *), char filler, const Special &special)
{
    for (std::size_t length = 0; length <= 80; ++length) {
        for (std::size_t offset = 0; offset <= length; ++offset) {
            const std::string input =
                std::string(offset, filler) + special.text + std::string(length - offset, filler);
            const std::string expected = std::string(offset, filler) + special.replaced +
                                         std::string(length - offset, filler);
            HeapText copy = heap_copy(input.c_str());
            Result got(transform(copy.get()));
            ASSERT_EQ(describe(got.get()), describe(expected.c_str()))
                << "input " << describe(input.c_str());
        }
    }
}

TEST(UrlDecode, EscapesAndPlusAtEveryOffset)
{
    for (const Special &s : {Special{"%51", "Q"}, Special{"+", " "}, Special{"%2b+%25", "+ %"}})
        expect_at_every_offset(cgi_util_str_urldecode, 'a', s);
}

// Each text in a block of its own size, so that an escape cut short at the
// very end (a block's last byte among them) is not read past.
TEST(UrlDecode, InvalidEscapeAtEveryOffsetFails)
{
    for (std::size_t length = 0; length <= 80; ++length) {
        for (const char *bad : {"%", "%4", "%zz", "%80"}) {
            const std::string input = std::string(length, 'a') + bad;
            HeapText copy = heap_copy(input);
            Result got(cgi_util_str_urldecode(copy.get()));
            EXPECT_EQ(describe(got.get()), "NULL") << describe(input.c_str());
        }
    }
}

// Texts crowded with escapes, several to a block and running across block
// edges, some with a bad digit, a '%' for a digit, an escaped zero or an
// escape cut short at the end, must decode as the model says.
TEST(UrlDecode, CrowdedEscapesMatchTheModel)
{
    static const char *const kPieces[] = {"%41", "%2b",  "%7F", "%00", "+",   "x",  "yz",
                                          "%4g", "%%41", "%8",  "%",   "%0a", "%E0"};
    FixedRandom random;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::uint32_t pieces = random.next(40);
        // Mostly valid escapes, so that a text gets far before any fault.
        for (std::uint32_t i = 0; i < pieces; ++i)
            text += kPieces[random.next(8) < 6 ? random.next(7) : random.next(std::size(kPieces))];
        const std::optional<std::string> expected = model_decode(text);
        HeapText copy = heap_copy(text.c_str());
        Result got(cgi_util_str_urldecode(copy.get()));
        ASSERT_EQ(describe(got.get()), describe(expected ? expected->c_str() : nullptr))
            << "input " << describe(text.c_str());
    }
}

TEST(UrlEncode, EscapedBytesAtEveryOffset)
{
    for (const Special &s :
         {Special{"&", "%26"}, Special{" ", "+"}, Special{"\xff", "%ff"}, Special{"~", "%7e"}})
        expect_at_every_offset(cgi_util_str_urlencode, 'z', s);
}

// The encoding applied one byte at a time, from the rules rather than the
// library's tables: what every path must give.
std::string encode_bytewise(std::string_view text)
{
    std::string out;
    for (const char byte : text)
        out += encoded_byte(static_cast<unsigned char>(byte));
    return out;
}

// The wide path takes the first escaped bytes of a 32-byte step without
// looking at how many there are, and a span of 64 with none at all in one
// go: two escaped bytes at every pair of offsets land in one step, in
// neighbouring steps or far apart, near the start and near the end, in
// texts just long enough for either path and longer.
TEST(UrlEncode, EscapedPairsAtEveryTwoOffsets)
{
    static const char kEscaped[] = {'&', '\xff', '\n'};
    for (const std::size_t length : {99u, 100u, 101u, 160u}) {
        for (std::size_t first = 0; first < length; ++first) {
            for (std::size_t second = first + 1; second < length; ++second) {
                std::string text(length, 'q');
                text[first] = kEscaped[first % 3];
                text[second] = kEscaped[second % 3];
                if (second - first > 1)
                    text[(first + second) / 2] = ' '; // a '+' between them
                HeapText copy = heap_copy(text.c_str());
                Result got(cgi_util_str_urlencode(copy.get()));
                ASSERT_EQ(describe(got.get()), describe(encode_bytewise(text).c_str()))
                    << "escaped bytes at " << first << " and " << second << " of " << length;
            }
        }
    }
}

// Every byte value through the wide path, in every lane of a block: the
// block tests are ranges, whose edges a text of a few characters misses.
TEST(UrlEncode, EveryByteValueInEveryLane)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    for (std::size_t shift = 0; shift < 32; ++shift) {
        const std::string text = std::string(shift, 'q') + all + all + std::string(80, 'q');
        HeapText copy = heap_copy(text.c_str());
        Result got(cgi_util_str_urlencode(copy.get()));
        ASSERT_EQ(describe(got.get()), describe(encode_bytewise(text).c_str()))
            << "shifted by " << shift;
    }
}

// Random texts from no escaped byte to nothing else, at lengths around
// where each path starts and well past it.
TEST(UrlEncode, LongTextsOfEveryDensity)
{
    static const char kEscaped[] = "&=%+/~\"\n\x01\x7f\x80\xc3\xa9\xff";
    static const char kUnchanged[] = "azAZ09!()*-._ ";
    FixedRandom random;
    for (const std::uint32_t percent : {0u, 1u, 3u, 6u, 10u, 30u, 70u, 100u}) {
        for (const std::size_t length :
             {31u, 64u, 67u, 68u, 69u, 99u, 100u, 101u, 131u, 164u, 255u, 256u, 513u, 1500u}) {
            for (int round = 0; round < 20; ++round) {
                std::string text(length, '\0');
                for (char &c : text)
                    c = random.next(100) < percent ? kEscaped[random.next(sizeof kEscaped - 1)]
                                                   : kUnchanged[random.next(sizeof kUnchanged - 1)];
                HeapText copy = heap_copy(text.c_str());
                Result got(cgi_util_str_urlencode(copy.get()));
                ASSERT_EQ(describe(got.get()), describe(encode_bytewise(text).c_str()))
                    << percent << "% escaped, " << length << " bytes, round " << round;
            }
        }
    }
}

} // namespace
