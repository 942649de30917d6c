// SPDX-License-Identifier: ISC
// HTML escaping: the five markup characters become references, a line feed
// becomes "<br/>" followed by a line feed, CR and backspace are dropped.
#include "util/html.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"
#include "util/byte_expansion.h"
#include "velquarin.h"

namespace vq {
namespace {

struct Replacement {
    std::uint8_t length; // 0 drops the byte, 1 keeps it
    char text[7];
};

constexpr auto kHtmlReplacement = [] {
    std::array<Replacement, 256> table{};
    for (std::size_t c = 0; c != table.size(); ++c)
        table[c] = {1, {static_cast<char>(c)}};
    table['&'] = {5, "&amp;"};
    table['<'] = {4, "&lt;"};
    table['>'] = {4, "&gt;"};
    table['"'] = {6, "&quot;"};
    table['\''] = {6, "&#x27;"};
    table['\n'] = {6, "<br/>\n"};
    table['\r'] = {0, {}};
    table['\b'] = {0, {}};
    return table;
}();

#if VELQUARIN_BYTE_BLOCKS
// A replacement's text as one word, so writing it is one store: the text
// from the word's first byte in memory, its length in the last, past the
// longest text.
constexpr std::size_t kLengthByte = sizeof(std::uint64_t) - 1;

constexpr auto kReplacementWord = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t c = 0; c != table.size(); ++c) {
        const Replacement &r = kHtmlReplacement[c];
        for (std::size_t i = 0; i < r.length; ++i)
            table[c] |= std::uint64_t{static_cast<unsigned char>(r.text[i])}
                        << memory_byte_shift<std::uint64_t>(i);
        table[c] |= std::uint64_t{r.length} << memory_byte_shift<std::uint64_t>(kLengthByte);
    }
    return table;
}();

[[gnu::always_inline]] inline std::size_t word_text_length(std::uint64_t word) noexcept
{
    return static_cast<std::size_t>(word >> memory_byte_shift<std::uint64_t>(kLengthByte) & 0xFF);
}
#endif

struct HtmlEscaping {
    static constexpr std::size_t kLongest = 6;

    [[gnu::always_inline]] static std::size_t length(unsigned char c) noexcept
    {
        return kHtmlReplacement[c].length;
    }

    [[gnu::always_inline]] static char *write(char *out, unsigned char c) noexcept
    {
        const Replacement &r = kHtmlReplacement[c];
        // Where this loop does all the work (no byte blocks), a copied byte
        // must go straight through it, not by a jump out and back.
        if (r.length == 1) [[likely]] {
            *out = static_cast<char>(c);
            return out + 1;
        }
        std::memcpy(out, r.text, r.length);
        return out + r.length;
    }

#if VELQUARIN_BYTE_BLOCKS
    static constexpr std::size_t kShortest = 0;

    // Counts each byte's length, at most six.
    static constexpr unsigned kMostLaneCount = 6;

    // A dropped byte's lane is all ones, which is -1: it takes back the 1 of
    // a copied byte.
    [[gnu::always_inline]] static ByteBlock lane_counts(ByteBlock block) noexcept
    {
        // '<' and '>' differ only in bit 1, and no other byte sets it to
        // either.
        const LaneMask angle = lanes_equal(block | splat(2), '>');
        const LaneMask long_ones =
            lanes_equal(block, '"') | lanes_equal(block, '\'') | lanes_equal(block, '\n');
        const ByteBlock growth =
            (lanes_equal(block, '&') & splat(4)) | (angle & splat(3)) | (long_ones & splat(5));
        return splat(1) + growth + (lanes_equal(block, '\r') | lanes_equal(block, '\b'));
    }

    [[gnu::always_inline]] static std::size_t counted_length(std::size_t /*n*/,
                                                             std::size_t length) noexcept
    {
        return length;
    }

    [[gnu::always_inline]] static LaneMask special_lanes(ByteBlock block) noexcept
    {
        // Pairs that differ in one bit no other byte folds onto: '<' and
        // '>' with bit 1 set, backspace and line feed with bit 1 set, '&'
        // and '\'' with bit 0 set.
        const ByteBlock bit_1 = block | splat(2);
        return lanes_equal(bit_1, '>') | lanes_equal(bit_1, '\n') |
               lanes_equal(block | splat(1), '\'') | lanes_equal(block, '"') |
               lanes_equal(block, '\r');
    }

    [[gnu::always_inline]] static ByteBlock copy(ByteBlock block) noexcept
    {
        return block;
    }

    [[gnu::always_inline]] static char *write_special(char *out, unsigned char c) noexcept
    {
        const std::uint64_t word = kReplacementWord[c];
        std::memcpy(out, &word, sizeof word);
        return out + word_text_length(word);
    }
#endif
};

} // namespace

ExpandedText html_escape(const char *text, std::size_t n, std::size_t max_length) noexcept
{
    return expand<HtmlEscaping>(text, n, max_length);
}

} // namespace vq

extern "C" {

char *cgi_util_str_htmlescape(const char *text) noexcept
{
    return text != nullptr ? vq::html_escape(text, std::strlen(text), SIZE_MAX - 1).text : nullptr;
}

} // extern "C"
