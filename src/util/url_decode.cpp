// URL form decoding: '+' to space, %XX to the byte, escapes above %7F refused.
#include "util/url.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr auto kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto &entry : table)
        entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

// Copies up to the next '%' or the end, turning '+' into a space; returns
// where it stopped. A block may be stored whole even when it holds a '%':
// out never runs ahead of in, so the bytes past the '%' land in room that
// later output overwrites or that lies beyond the result's end.
const unsigned char *copy_until_percent(const unsigned char *in, const unsigned char *end,
                                        char *&out) noexcept
{
#if VELQUARIN_BYTE_BLOCKS
    while (static_cast<std::size_t>(end - in) >= kBlockSize) {
        const ByteBlock block = load_block(in);
        store_block(out, replace_lanes(block, lanes_equal(block, '+'), ' '));
        const unsigned percent = lane_bits(lanes_equal(block, '%'));
        if (percent != 0) {
            const std::size_t k = first_bit(percent);
            out += k;
            return in + k;
        }
        in += kBlockSize;
        out += kBlockSize;
    }
#endif
    for (; in < end && *in != '%'; ++in)
        *out++ = static_cast<char>(*in == '+' ? ' ' : *in);
    return in;
}

} // namespace

char *url_decode(const char *text, std::size_t n) noexcept
{
    if (n == SIZE_MAX)
        return nullptr;
    // The result never outgrows its input, so it is written in place of the
    // usual scratch-then-copy: one pass, and no second copy of the text.
    WipingBuffer result(n + 1);
    if (!result)
        return nullptr;

    const auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + n;
    char *out = result.get();
    char *first_nul = nullptr;

    for (;;) {
        in = copy_until_percent(in, end, out);
        if (in == end)
            break;
        if (end - in < 3)
            return nullptr;
        const unsigned high = kHexValue[in[1]];
        const unsigned low = kHexValue[in[2]];
        if (high == kNotHex || low == kNotHex)
            return nullptr;
        const unsigned byte = high << 4 | low;
        if (byte > 0x7F)
            return nullptr;
        if (byte == 0 && first_nul == nullptr)
            first_nul = out;
        *out++ = static_cast<char>(byte);
        in += 3;
    }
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

} // namespace velquarin

extern "C" {

char *cgi_util_str_urldecode(const char *text) noexcept
{
    return text != nullptr ? velquarin::url_decode(text, std::strlen(text)) : nullptr;
}

} // extern "C"
