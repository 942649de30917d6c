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

// A replacement's text as one word, so writing it is one store.
constexpr auto kReplacementWord = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        for (std::size_t i = kHtmlReplacement[c].length; i-- > 0;)
            table[c] = table[c] << 8 | static_cast<unsigned char>(kHtmlReplacement[c].text[i]);
    return table;
}();

// Lanes holding a byte that is not copied as itself.
[[gnu::always_inline]] inline LaneMask special_lanes(ByteBlock block) noexcept
{
    return lanes_equal(block, '&') | lanes_equal(block, '<') | lanes_equal(block, '>') |
           lanes_equal(block, '"') | lanes_equal(block, '\'') | lanes_equal(block, '\n') |
           lanes_equal(block, '\r') | lanes_equal(block, '\b');
}

std::size_t sum_lanes(ByteBlock counts) noexcept
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        sum += counts[i];
    return sum;
}

std::size_t escaped_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t grown = 0;
    std::size_t dropped = 0;
    std::size_t i = 0;
    // A lane grows by at most 5 per block, so 51 blocks fit in its byte.
    while (n - i >= kBlockSize) {
        ByteBlock growth{};
        ByteBlock drops{};
        for (int b = 0; b < 51 && n - i >= kBlockSize; ++b, i += kBlockSize) {
            const ByteBlock block = load_block(in + i);
            growth += (lanes_equal(block, '&') & splat(4)) |
                      ((lanes_equal(block, '<') | lanes_equal(block, '>')) & splat(3)) |
                      ((lanes_equal(block, '"') | lanes_equal(block, '\'') |
                        lanes_equal(block, '\n')) &
                       splat(5));
            drops -= lanes_equal(block, '\r') | lanes_equal(block, '\b');
        }
        grown += sum_lanes(growth);
        dropped += sum_lanes(drops);
    }
    std::size_t length = i + grown - dropped;
    for (; i < n; ++i)
        length += kHtmlReplacement[in[i]].length;
    return length;
}

// Most output per block: sixteen six-byte replacements.
constexpr std::size_t kMaxBlockOutput = 6 * kBlockSize;

} // namespace

char *html_escape(const char *text) noexcept
{
    const std::size_t n = std::strlen(text);
    // Six is the longest replacement.
    if (n > (SIZE_MAX - 1) / 6)
        return nullptr;
    auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + n;

    // Sized exactly by a counting pass, so the result needs no second copy.
    const std::size_t length = escaped_length(in, n);
    WipingBuffer result(length + 1);
    if (!result)
        return nullptr;

    // Each block is stored whole, then each special byte in it is replaced
    // and the block stored again from just past it. Stores reach up to a
    // block past the output written so far, which later output overwrites;
    // the loop runs only while a whole block's worst case plus that block
    // still fits, and while two blocks of input remain to be read.
    char *out = result.get();
    char *const result_end = out + length;
    while (static_cast<std::size_t>(end - in) >= 2 * kBlockSize &&
           static_cast<std::size_t>(result_end - out) >= kMaxBlockOutput + kBlockSize) {
        const ByteBlock block = load_block(in);
        store_block(out, block);
        unsigned special = lane_bits(special_lanes(block));
        std::size_t done = 0; // lanes of this block already written
        while (special != 0) {
            const std::size_t k = first_bit(special);
            special &= special - 1;
            out += k - done;
            const std::uint64_t word = kReplacementWord[in[k]];
            std::memcpy(out, &word, sizeof word);
            out += kHtmlReplacement[in[k]].length;
            done = k + 1;
            store_block(out, load_block(in + done));
        }
        out += kBlockSize - done;
        in += kBlockSize;
    }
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
    return result.release();
}

} // namespace velquarin

extern "C" char *cgi_util_str_htmlescape(const char *text) noexcept
{
    if (text == nullptr)
        return nullptr;
    return velquarin::html_escape(text);
}
