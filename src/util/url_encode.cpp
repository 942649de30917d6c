// URL form encoding: space to '+', 69 characters kept, every other byte %xx.
#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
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

constexpr char kLowerHex[] = "0123456789abcdef";

#if VELQUARIN_BYTE_BLOCKS
// A byte's escape as one word, so writing it is one store: "%xx" in the
// word's first three bytes in memory, on either byte order.
constexpr auto kEscapeWord = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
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
    return lanes_in_range(block | splat(0x20), 'a', 26) | lanes_in_range(block, '0', 10) |
           lanes_in_range(block, ' ', 2) | // space and '!'
           lanes_in_range(block, '(', 3) | // ( ) *
           lanes_in_range(block, '-', 2) | // - .
           lanes_equal(block, '_');
}

[[gnu::always_inline]] inline LaneMask escaped_lanes(ByteBlock block) noexcept
{
    return ~plain_lanes(block);
}

[[gnu::always_inline]] inline ByteBlock plus_for_space(ByteBlock block) noexcept
{
    return replace_lanes(block, lanes_equal(block, ' '), '+');
}

// Sums per-lane counters that have not yet overflowed a byte.
std::size_t sum_lanes(ByteBlock counts) noexcept
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        sum += counts[i];
    return sum;
}

#endif

std::size_t encoded_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t plain = 0;
    std::size_t i = 0;
#if VELQUARIN_BYTE_BLOCKS
    // Two blocks a step, each lane counting at most one plain byte per
    // block: 127 steps fill its byte.
    while (n - i >= 2 * kBlockSize) {
        ByteBlock counts{};
        for (int b = 0; b < 127 && n - i >= 2 * kBlockSize; ++b, i += 2 * kBlockSize)
            counts -=
                plain_lanes(load_block(in + i)) + plain_lanes(load_block(in + i + kBlockSize));
        plain += sum_lanes(counts);
    }
#endif
    std::size_t escaped = i - plain;
    for (; i < n; ++i)
        escaped += kUrlPlain[in[i]] == 0;
    return n + 2 * escaped;
}

char *write_escape(char *out, unsigned char c) noexcept
{
    out[0] = '%';
    out[1] = kLowerHex[c >> 4];
    out[2] = kLowerHex[c & 0x0F];
    return out + 3;
}

} // namespace
} // namespace velquarin

extern "C" char *cgi_util_str_urlencode(const char *text) noexcept
{
    using namespace velquarin;
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text);
    if (n > (SIZE_MAX - 1) / 3)
        return nullptr;
    auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + n;

    // Sized exactly by a counting pass, so the result needs no second copy.
    const std::size_t length = encoded_length(in, n);
    WipingBuffer result(length + 1);
    if (!result)
        return nullptr;

    // The output never falls behind the input (every byte gives one or
    // three), so while four blocks of input remain, the two blocks of output
    // and the word stores below stay inside the result. Two blocks go per
    // step: in prose about one byte in thirty is escaped, and the loop over
    // a step's escapes ends less often at an unforeseen count.
    char *out = result.get();
#if VELQUARIN_BYTE_BLOCKS
    while (static_cast<std::size_t>(end - in) >= 4 * kBlockSize) {
        const ByteBlock first = load_block(in);
        const ByteBlock second = load_block(in + kBlockSize);
        store_block(out, plus_for_space(first));
        store_block(out + kBlockSize, plus_for_space(second));
        const unsigned escaped_second = lane_bits(escaped_lanes(second));
        std::uint32_t escaped = lane_bits(escaped_lanes(first)) | escaped_second << kBlockSize;
        std::size_t done = 0; // bytes of this step already written
        // Each escape: its three bytes, then the rest of the step again
        // from just past it; what a later escape overwrites was a guess.
        while (escaped != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(escaped));
            escaped &= escaped - 1;
            out += k - done;
            const std::uint32_t escape = kEscapeWord[in[k]];
            std::memcpy(out, &escape, sizeof escape);
            out += 3;
            done = k + 1;
            store_block(out, plus_for_space(load_block(in + done)));
            store_block(out + kBlockSize, plus_for_space(load_block(in + done + kBlockSize)));
        }
        out += 2 * kBlockSize - done;
        in += 2 * kBlockSize;
    }
#endif
    for (; in < end; ++in) {
        const unsigned char c = *in;
        if (kUrlPlain[c] != 0)
            *out++ = kUrlPlain[c];
        else
            out = write_escape(out, c);
    }
    *out = '\0';
    return result.release();
}
