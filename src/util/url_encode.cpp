// SPDX-License-Identifier: ISC
// URL form encoding: space to '+', 69 characters kept, every other byte %xx.
#include "util/url.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"
#include "util/byte_expansion.h"
#include "velquarin.h"

namespace vq {
namespace {

// What a byte becomes when it is written as itself: '+' for a space, the
// byte for the 69 kept characters, 0 for a byte that is escaped.
constexpr auto kUrlPlain = [] {
    std::array<char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (char c : {'!', '(', ')', '*', '-', '.', '_'})
        table[static_cast<unsigned char>(c)] = c;
    table[' '] = '+';
    return table;
}();

// How many bytes each byte becomes: one, or the three of its escape.
constexpr auto kUrlLength = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c != table.size(); ++c)
        table[c] = kUrlPlain[c] != 0 ? 1 : 3;
    return table;
}();

constexpr char kLowerHex[] = "0123456789abcdef";

#if VELQUARIN_BYTE_BLOCKS
// A byte's escape as one word, so writing it is one store: "%xx" in the
// word's first three bytes in memory, on either byte order.
constexpr auto kEscapeWord = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c != table.size(); ++c) {
        const unsigned char text[] = {'%', static_cast<unsigned char>(kLowerHex[c >> 4]),
                                      static_cast<unsigned char>(kLowerHex[c & 0x0F])};
        for (std::size_t i = 0; i < sizeof text; ++i)
            table[c] |= std::uint32_t{text[i]} << memory_byte_shift<std::uint32_t>(i);
    }
    return table;
}();

// Lanes holding a byte that is written as one byte: kept, or a space.
[[gnu::always_inline]] inline LaneMask plain_lanes(ByteBlock block) noexcept
{
    // Setting bit 5 folds upper-case letters onto lower-case ones and
    // nothing else onto a letter.
    const ByteBlock letter = block | splat(0x20);
#if defined(__SSE2__)
    // SSE2 compares in place only, so each range test below would cost a
    // copy of its limit too. A byte's distance from a range's start, less
    // the range's length (saturating), is zero inside the range, and the
    // least of those distances is zero where any is.
    const auto beyond = [](ByteBlock from, unsigned char low, unsigned char count) {
        return _mm_subs_epu8(
            reinterpret_cast<__m128i>(from - splat(low)),
            reinterpret_cast<__m128i>(splat(static_cast<unsigned char>(count - 1))));
    };
    __m128i least = beyond(letter, 'a', 26);
    least = _mm_min_epu8(least, beyond(block, '0', 10));
    least = _mm_min_epu8(least, beyond(block, ' ', 2)); // space and '!'
    least = _mm_min_epu8(least, beyond(block, '(', 3)); // ( ) *
    least = _mm_min_epu8(least, beyond(block, '-', 2)); // - .
    least = _mm_min_epu8(least, reinterpret_cast<__m128i>(block ^ splat('_')));
    return reinterpret_cast<LaneMask>(reinterpret_cast<ByteBlock>(least) == ByteBlock{});
#else
    return lanes_in_range(letter, 'a', 26) | lanes_in_range(block, '0', 10) |
           lanes_in_range(block, ' ', 2) | // space and '!'
           lanes_in_range(block, '(', 3) | // ( ) *
           lanes_in_range(block, '-', 2) | // - .
           lanes_equal(block, '_');
#endif
}
#endif

struct UrlEncoding {
    static constexpr std::size_t kLongest = 3;

    [[gnu::always_inline]] static std::size_t length(unsigned char c) noexcept
    {
        return kUrlLength[c];
    }

    [[gnu::always_inline]] static char *write(char *out, unsigned char c) noexcept
    {
        const char plain = kUrlPlain[c];
        if (plain != 0) {
            *out = plain;
            return out + 1;
        }
        out[0] = '%';
        out[1] = kLowerHex[c >> 4];
        out[2] = kLowerHex[c & 0x0F];
        return out + 3;
    }

#if VELQUARIN_BYTE_BLOCKS
    static constexpr std::size_t kShortest = 1;

    // Counts the bytes written as one byte; every other byte takes three.
    static constexpr unsigned kMostLaneCount = 1;

    [[gnu::always_inline]] static ByteBlock lane_counts(ByteBlock block) noexcept
    {
        return ByteBlock{} - plain_lanes(block); // a set lane is all ones: -1
    }

    [[gnu::always_inline]] static std::size_t counted_length(std::size_t bytes,
                                                             std::size_t plain) noexcept
    {
        return 3 * bytes - 2 * plain;
    }

    [[gnu::always_inline]] static LaneMask special_lanes(ByteBlock block) noexcept
    {
        return ~plain_lanes(block);
    }

    [[gnu::always_inline]] static ByteBlock copy(ByteBlock block) noexcept
    {
        return replace_byte(block, ' ', '+');
    }

    [[gnu::always_inline]] static char *write_special(char *out, unsigned char c) noexcept
    {
        const std::uint32_t escape = kEscapeWord[c];
        std::memcpy(out, &escape, sizeof escape);
        return out + 3;
    }
#endif
};

} // namespace

char *url_encode(const char *text, std::size_t n) noexcept
{
    return expand<UrlEncoding>(text, n, SIZE_MAX - 1).text;
}

} // namespace vq

extern "C" {

char *cgi_util_str_urlencode(const char *text) noexcept
{
    return text != nullptr ? vq::url_encode(text, std::strlen(text)) : nullptr;
}

} // extern "C"
