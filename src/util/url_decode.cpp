// SPDX-License-Identifier: ISC
// URL form decoding: '+' to space, %XX to the byte, escapes above %7F refused.
#include "util/url.h"

#include <cstring>

#include "util/byte_block.h"
#include "util/hex_value.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace vq {
namespace {

// The byte an escape stands for, from the '%' at in whose two digits are
// readable; above 0x7F when a digit is not hexadecimal or the value is too
// big, since a bad digit's entry shifted up is already 0xFF0.
unsigned escape_value(const unsigned char *in) noexcept
{
    return static_cast<unsigned>(kHexValue[in[1]]) << 4 | kHexValue[in[2]];
}

constexpr unsigned kLargestEscape = 0x7F;

#if VELQUARIN_BYTE_BLOCKS

[[gnu::always_inline]] inline ByteBlock plus_to_space(ByteBlock block) noexcept
{
    return replace_lanes(block, lanes_equal(block, '+'), ' ');
}

#endif

// Writes the byte of the escape at in, whose two digits are readable, to
// out; false if it is invalid. The place of the first escaped zero is kept.
[[gnu::always_inline]] inline bool put_escape(const unsigned char *in, char *out,
                                              char *&first_nul) noexcept
{
    const unsigned byte = escape_value(in);
    // Both rare cases in one branch, which compilers fold into one compare.
    if (byte == 0 || byte > kLargestEscape) [[unlikely]] {
        if (byte != 0)
            return false;
        if (first_nul == nullptr)
            first_nul = out;
    }
    *out = static_cast<char>(byte);
    return true;
}

// Decodes in..end to out, which runs behind in by two bytes per escape and
// never ahead of it; the end of the output, or null on an invalid escape.
// Blocks are stored whole even past a '%': those bytes land in room that
// later output overwrites or that lies beyond the result's end.
char *decode_rest(const unsigned char *in, const unsigned char *const end, char *out,
                  char *&first_nul) noexcept
{
#if VELQUARIN_BYTE_BLOCKS
    // From a block this far from the end, every escape opening in it has
    // its digits readable, and so has the block after each escape; nearer
    // the end, one escape is taken per block and its digits checked.
    constexpr std::size_t kUncheckedReach = 2 * kBlockSize + 2;
    while (static_cast<std::size_t>(end - in) >= kBlockSize) {
        const unsigned char *const base = in;
        const ByteBlock block = load_block(base);
        store_block(out, plus_to_space(block));
        unsigned percent = lane_bits(lanes_equal(block, '%'));
        if (percent == 0) [[likely]] {
            in += kBlockSize;
            out += kBlockSize;
            continue;
        }
        std::size_t at = first_bit(percent);
        const bool near_end = static_cast<std::size_t>(end - base) < kUncheckedReach;
        if (near_end && end - (base + at) < 3)
            return nullptr;
        if (!put_escape(base + at, out + at, first_nul))
            return nullptr;
        percent &= percent - 1;
        if (near_end || percent == 0) {
            in = base + at + 3;
            out += at + 1;
            continue;
        }
        // The other escapes opening in this block are taken from its bits,
        // so that crowded escapes do not each wait for the block to be
        // loaded again. A valid escape's digits hold no '%', so the next
        // bit set opens the next escape. The output for offset k of the
        // block goes to out + k - saved, two bytes saved per escape taken.
        std::size_t saved = 2;
        do {
            store_block(out + (at + 3 - saved), plus_to_space(load_block(base + at + 3)));
            at = first_bit(percent);
            if (!put_escape(base + at, out + (at - saved), first_nul))
                return nullptr;
            saved += 2;
            percent &= percent - 1;
        } while (percent != 0);
        in = base + at + 3;
        out += at + 3 - saved;
    }
#endif
    for (;;) {
        for (; in < end && *in != '%'; ++in)
            *out++ = static_cast<char>(*in == '+' ? ' ' : *in);
        if (in == end)
            return out;
        if (end - in < 3 || !put_escape(in, out, first_nul))
            return nullptr;
        ++out;
        in += 3;
    }
}

#if VELQUARIN_BYTE_BLOCKS

// A text shorter than a block with a block readable from it, as most keys
// and values are: one masked block decodes it unless it holds a '%'. The
// result gets a block of room, which malloc's smallest chunk has anyway;
// the mask leaves zeros past the text, the terminator among them, so
// nothing of what follows the text is stored.
char *decode_short(const unsigned char *in, std::size_t n) noexcept
{
    WipingBuffer result(kBlockSize);
    if (!result)
        return nullptr;
    const ByteBlock block = plus_to_space(load_block(in) & lanes_below(n));
    store_block(result.get(), block);
    const unsigned percent = lane_bits(lanes_equal(block, '%'));
    if (percent == 0)
        return result.release();
    const std::size_t k = first_bit(percent);
    char *first_nul = nullptr;
    char *const out = decode_rest(in + k, in + n, result.get() + k, first_nul);
    if (out == nullptr)
        return nullptr;
    // The block's bytes from the first '%' on are still there past the
    // result, and so is anything decoded after an escaped zero.
    char *const zero_from = first_nul != nullptr ? first_nul : out;
    std::memset(zero_from, 0, static_cast<std::size_t>(result.get() + kBlockSize - zero_from));
    return result.release();
}

#endif

} // namespace

char *url_decode(const char *text, std::size_t n, std::size_t readable) noexcept
{
    const auto *in = reinterpret_cast<const unsigned char *>(text);
#if VELQUARIN_BYTE_BLOCKS
    if (n < kBlockSize && readable >= kBlockSize)
        return decode_short(in, n);
#else
    static_cast<void>(readable);
#endif
    if (n == SIZE_MAX)
        return nullptr;
    // The result never outgrows its input, so it is written in place of the
    // usual scratch-then-copy: one pass, and no second copy of the text.
    WipingBuffer result(n + 1);
    if (!result)
        return nullptr;

    char *first_nul = nullptr;
    char *const out = decode_rest(in, in + n, result.get(), first_nul);
    if (out == nullptr)
        return nullptr;
    *out = '\0';
    // The caller's wiping release stops at the first NUL, so nothing of the
    // text may stay past it: neither what was decoded after an escaped zero,
    // nor the copy of the text that the last block store leaves in the
    // fifteen bytes past the end when escapes made the result shorter.
    if (first_nul != nullptr)
        wipe(first_nul, static_cast<std::size_t>(out - first_nul));
#if VELQUARIN_BYTE_BLOCKS
    const auto room = static_cast<std::size_t>(result.get() + n - out);
    if (n >= kBlockSize && room != 0)
        wipe(out + 1, room < kBlockSize ? room : kBlockSize);
#endif
    return result.release();
}

char *url_decode(const char *text, std::size_t n) noexcept
{
    return url_decode(text, n, n);
}

} // namespace vq

extern "C" {

char *cgi_util_str_urldecode(const char *text) noexcept
{
    return text != nullptr ? vq::url_decode(text, std::strlen(text)) : nullptr;
}

} // extern "C"
