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

// Where decoding stands: the output runs behind the input by two bytes per
// escape, never ahead of it.
struct Decoding {
    const unsigned char *in;
    const unsigned char *end;
    char *out;
    char *first_nul; // where an escaped zero was written first, or null
};

// Writes the escape at d.in, which has its two digits; false if invalid.
bool decode_escape(Decoding &d) noexcept
{
    const unsigned byte = escape_value(d.in);
    if (byte > kLargestEscape)
        return false;
    if (byte == 0 && d.first_nul == nullptr)
        d.first_nul = d.out;
    *d.out++ = static_cast<char>(byte);
    d.in += 3;
    return true;
}

// Copies up to the next '%' or the end, turning '+' into a space. A block
// is stored whole even when it holds a '%': the bytes past the '%' land in
// room that later output overwrites or that lies beyond the result's end.
void copy_until_percent(Decoding &d) noexcept
{
    // Local pointers, so that the loops keep them in registers.
    const unsigned char *in = d.in;
    const unsigned char *const end = d.end;
    char *out = d.out;
#if VELQUARIN_BYTE_BLOCKS
    while (static_cast<std::size_t>(end - in) >= kBlockSize) {
        const ByteBlock block = load_block(in);
        store_block(out, plus_to_space(block));
        const unsigned percent = lane_bits(lanes_equal(block, '%'));
        if (percent != 0) {
            const std::size_t k = first_bit(percent);
            d.in = in + k;
            d.out = out + k;
            return;
        }
        in += kBlockSize;
        out += kBlockSize;
    }
#endif
    for (; in < end && *in != '%'; ++in)
        *out++ = static_cast<char>(*in == '+' ? ' ' : *in);
    d.in = in;
    d.out = out;
}

// Decodes the rest of the text; false on an invalid escape.
bool decode_rest(Decoding &d) noexcept
{
    for (;;) {
        copy_until_percent(d);
        if (d.in == d.end)
            return true;
        if (d.end - d.in < 3 || !decode_escape(d))
            return false;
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
    Decoding d{in + k, in + n, result.get() + k, nullptr};
    if (!decode_rest(d))
        return nullptr;
    // The block's bytes from the first '%' on are still there past the
    // result, and so is anything decoded after an escaped zero.
    char *const zero_from = d.first_nul != nullptr ? d.first_nul : d.out;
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

    Decoding d{in, in + n, result.get(), nullptr};
    if (!decode_rest(d))
        return nullptr;
    char *const out = d.out;
    *out = '\0';
    // The caller's wiping release stops at the first NUL, so nothing of the
    // text may stay past it: neither what was decoded after an escaped zero,
    // nor the copy of the text that the last block store leaves in the
    // fifteen bytes past the end when escapes made the result shorter.
    if (d.first_nul != nullptr)
        wipe(d.first_nul, static_cast<std::size_t>(out - d.first_nul));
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

} // namespace velquarin

extern "C" {

char *cgi_util_str_urldecode(const char *text) noexcept
{
    return text != nullptr ? velquarin::url_decode(text, std::strlen(text)) : nullptr;
}

} // extern "C"
