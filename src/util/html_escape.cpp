// HTML escaping: the five markup characters become references, a line feed
// becomes "<br/>" followed by a line feed, CR and backspace are dropped.
#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"
#include "util/html.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

struct Replacement {
    std::uint8_t length; // 0 drops the byte, 1 keeps it
    char text[7];
};

constexpr auto kHtmlReplacement = [] {
    std::array<Replacement, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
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
    for (std::size_t c = 0; c < table.size(); ++c) {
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

// Lanes holding a byte that is not copied as itself.
[[gnu::always_inline]] inline LaneMask special_lanes(ByteBlock block) noexcept
{
    return lanes_equal(block, '&') | lanes_equal(block, '<') | lanes_equal(block, '>') |
           lanes_equal(block, '"') | lanes_equal(block, '\'') | lanes_equal(block, '\n') |
           lanes_equal(block, '\r') | lanes_equal(block, '\b');
}

#endif

std::size_t escaped_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t length = 0;
    std::size_t i = 0;
#if VELQUARIN_BYTE_BLOCKS
    // Each lane adds its byte's output length per block, at most 6, so 42
    // blocks fit in its byte. A dropped byte's mask is all ones: adding it
    // takes the 1 of a copied byte back.
    while (n - i >= kBlockSize) {
        ByteBlock lengths{};
        for (int b = 0; b < 42 && n - i >= kBlockSize; ++b, i += kBlockSize) {
            const ByteBlock block = load_block(in + i);
            // '<' and '>' differ only in bit 1, and no other byte sets it to
            // either.
            const LaneMask angle = lanes_equal(block | splat(2), '>');
            const LaneMask long_ones =
                lanes_equal(block, '"') | lanes_equal(block, '\'') | lanes_equal(block, '\n');
            const ByteBlock growth =
                (lanes_equal(block, '&') & splat(4)) | (angle & splat(3)) | (long_ones & splat(5));
            lengths += splat(1) + growth + (lanes_equal(block, '\r') | lanes_equal(block, '\b'));
        }
        for (std::size_t lane = 0; lane < kBlockSize; ++lane)
            length += lengths[lane];
    }
#endif
    for (; i < n; ++i)
        length += kHtmlReplacement[in[i]].length;
    return length;
}

} // namespace

EscapedText html_escape(const char *text, std::size_t n, std::size_t max_length) noexcept
{
    // Six is the longest replacement.
    if (n > (SIZE_MAX - 1) / 6)
        return {nullptr, 0};
    auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + n;

    // Sized exactly by a counting pass, so the result needs no second copy.
    const std::size_t length = escaped_length(in, n);
    if (length > max_length)
        return {nullptr, 0};
    WipingBuffer result(length + 1);
    if (!result)
        return {nullptr, 0};

    char *out = result.get();
#if VELQUARIN_BYTE_BLOCKS
    // Most output per step of two blocks: six bytes for every input byte.
    constexpr std::size_t kMaxStepOutput = 6 * 2 * kBlockSize;
    // Two blocks are stored whole per step, then each special byte in them
    // is replaced and the step stored again from just past it. Stores reach
    // up to two blocks past the output written so far, which later output
    // overwrites; the loop runs only while a step's worst case plus those
    // two blocks still fits, and while four blocks of input remain to be read.
    char *const result_end = out + length;
    while (static_cast<std::size_t>(end - in) >= 4 * kBlockSize &&
           static_cast<std::size_t>(result_end - out) >= kMaxStepOutput + 2 * kBlockSize) {
        const ByteBlock first = load_block(in);
        const ByteBlock second = load_block(in + kBlockSize);
        store_block(out, first);
        store_block(out + kBlockSize, second);
        const unsigned special_second = lane_bits(special_lanes(second));
        std::uint32_t special = lane_bits(special_lanes(first)) | special_second << kBlockSize;
        std::size_t done = 0; // bytes of this step already written
        while (special != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(special));
            special &= special - 1;
            out += k - done;
            const std::uint64_t word = kReplacementWord[in[k]];
            std::memcpy(out, &word, sizeof word);
            out += word_text_length(word);
            done = k + 1;
            store_block(out, load_block(in + done));
            store_block(out + kBlockSize, load_block(in + done + kBlockSize));
        }
        out += 2 * kBlockSize - done;
        in += 2 * kBlockSize;
    }
#endif
    for (; in < end; ++in) {
        const Replacement &r = kHtmlReplacement[*in];
        if (r.length == 1) {
            *out++ = static_cast<char>(*in);
        } else {
            std::memcpy(out, r.text, r.length);
            out += r.length;
        }
    }
    *out = '\0';
    return {result.release(), length};
}

} // namespace velquarin

extern "C" char *cgi_util_str_htmlescape(const char *text) noexcept
{
    if (text == nullptr)
        return nullptr;
    return velquarin::html_escape(text, std::strlen(text), SIZE_MAX - 1).text;
}
