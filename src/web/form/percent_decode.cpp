// SPDX-License-Identifier: ISC
// Form decoding of every escape, a block of sixteen bytes at a time where
// no '%' stands.
#include "web/form/percent_decode.h"

#include "util/byte_block.h"

namespace vq {
namespace {

// Takes the '%' at in: its escape's byte, or the '%' itself under
// BadEscape::keep. False for a bad escape under BadEscape::refuse.
[[gnu::always_inline]] inline bool take_escape(const unsigned char *&in, const unsigned char *end,
                                               char *&out, BadEscape bad) noexcept
{
    if (end - in >= 3) {
        const unsigned high = kHexValue[in[1]];
        const unsigned low = kHexValue[in[2]];
        if (((high | low) & 0xF0) == 0) [[likely]] {
            *out++ = static_cast<char>(high << 4 | low);
            in += 3;
            return true;
        }
    }
    if (bad == BadEscape::refuse)
        return false;
    *out++ = '%';
    ++in;
    return true;
}

} // namespace

char *percent_decode(const unsigned char *in, const unsigned char *const end, std::size_t readable,
                     char *out, BadEscape bad) noexcept
{
#if VELQUARIN_BYTE_BLOCKS
    const auto n = static_cast<std::size_t>(end - in);
    // Most keys and many values are shorter than a block: one masked block
    // decodes them when a block can be loaded and it holds no '%'. The
    // mask leaves zeros past the text, in room the caller gave.
    if (n < kBlockSize && readable >= kBlockSize) {
        const ByteBlock block = load_block(in) & lanes_below(n);
        if (lane_bits(lanes_equal(block, '%')) == 0) {
            store_block(out, replace_byte(block, '+', ' '));
            return out + n;
        }
    }
    while (static_cast<std::size_t>(end - in) >= kBlockSize) {
        const ByteBlock block = load_block(in);
        store_block(out, replace_byte(block, '+', ' '));
        const unsigned percent = lane_bits(lanes_equal(block, '%'));
        if (percent == 0) [[likely]] {
            in += kBlockSize;
            out += kBlockSize;
            continue;
        }
        // The bytes before the '%' are stored; the rest of the block is
        // stored again from its new place.
        const std::size_t at = first_bit(percent);
        in += at;
        out += at;
        // Text in other scripts than Latin comes as runs of escapes: the
        // whole run is taken before the next block is loaded.
        do {
            if (!take_escape(in, end, out, bad))
                return nullptr;
        } while (in < end && *in == '%');
    }
#else
    static_cast<void>(readable);
#endif
    while (in < end) {
        if (*in == '%') {
            if (!take_escape(in, end, out, bad))
                return nullptr;
            continue;
        }
        *out++ = static_cast<char>(*in == '+' ? ' ' : *in);
        ++in;
    }
    return out;
}

} // namespace vq
