// SPDX-License-Identifier: ISC
// URL form decoding and encoding, as tables of cases; the encoder's block
// path is tested with the escaper's in block_engine_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "support/every_offset.h"
#include "support/fixed_random.h"
#include "support/form_model.h"
#include "support/heap_copy.h"
#include "support/text_cases.h"

using namespace velquarin_test;

namespace {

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
    expect_rows(cgi_util_str_urldecode, rows);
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
    expect_rows(cgi_util_str_urlencode, rows);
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

TEST(UrlDecode, EscapesAndPlusAtEveryOffset)
{
    for (const Replacement &r :
         {Replacement{"%51", "Q"}, Replacement{"+", " "}, Replacement{"%2b+%25", "+ %"}})
        expect_at_every_offset(cgi_util_str_urldecode, 'a', r);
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

} // namespace
