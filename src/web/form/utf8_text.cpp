// SPDX-License-Identifier: ISC
// UTF-8 checks and U+FFFD replacement over decoded keys and values, a
// block at a time where the text is ASCII.
#include "web/form/utf8_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/byte_block.h"

namespace vq {
namespace {

// A lead byte's sequence length (0: no sequence starts with it) and the
// range its second byte must lie in, which is where overlong forms,
// surrogates and code points above U+10FFFF are told apart (Table 3-7).
struct Lead {
    std::uint8_t length;
    std::uint8_t low;
    std::uint8_t high;
};

constexpr auto kLeads = [] {
    std::array<Lead, 256> table{};
    for (unsigned byte = 0; byte < 0x80; ++byte)
        table[byte] = {1, 0, 0};
    for (unsigned byte = 0xC2; byte <= 0xDF; ++byte)
        table[byte] = {2, 0x80, 0xBF};
    for (unsigned byte = 0xE0; byte <= 0xEF; ++byte)
        table[byte] = {3, 0x80, 0xBF};
    table[0xE0] = {3, 0xA0, 0xBF};
    table[0xED] = {3, 0x80, 0x9F};
    for (unsigned byte = 0xF0; byte <= 0xF4; ++byte)
        table[byte] = {4, 0x80, 0xBF};
    table[0xF0] = {4, 0x90, 0xBF};
    table[0xF4] = {4, 0x80, 0x8F};
    return table;
}();

// The sequence at p, whose first byte is not ASCII: its length when it is
// well-formed, else the length of its maximal subpart (at least 1).
struct Sequence {
    std::size_t length;
    bool well_formed;
};

Sequence sequence_at(const unsigned char *p, const unsigned char *end) noexcept
{
    const Lead lead = kLeads[*p];
    const auto available = static_cast<std::size_t>(end - p);
    if (lead.length == 0 || available < 2 || p[1] < lead.low || p[1] > lead.high)
        return {1, false};
    if (lead.length == 2)
        return {2, true};
    if (available < 3 || (p[2] & 0xC0) != 0x80)
        return {2, false};
    if (lead.length == 3)
        return {3, true};
    if (available < 4 || (p[3] & 0xC0) != 0x80)
        return {3, false};
    return {4, true};
}

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::size_t kReplacementLength = sizeof kReplacement - 1;

// A byte from 0x01 to 0x7F: ASCII other than NUL.
constexpr bool plain_ascii(unsigned char byte) noexcept
{
    return static_cast<unsigned char>(byte - 1) < 0x7F;
}

// Where the first byte at or after p that is not plain ASCII stands, or end.
const unsigned char *skip_plain_ascii(const unsigned char *p, const unsigned char *end) noexcept
{
#if VELQUARIN_BYTE_BLOCKS
    while (static_cast<std::size_t>(end - p) >= kBlockSize) {
        const ByteBlock block = load_block(p);
        // A lane's top bit is set for a byte from 0x80 and for a zero.
        const unsigned special = lane_bits(block | lanes_equal(block, 0));
        if (special != 0)
            return p + first_bit(special);
        p += kBlockSize;
    }
#endif
    while (p < end && plain_ascii(*p))
        ++p;
    return p;
}

} // namespace

VqFormFieldStatus check_utf8_text(const unsigned char *text, std::size_t n) noexcept
{
    const unsigned char *const end = text + n;
    for (const unsigned char *p = skip_plain_ascii(text, end); p < end;
         p = skip_plain_ascii(p, end)) {
        // A run of sequences, as text in most scripts but Latin is, is
        // taken before the next block is loaded.
        do {
            if (*p == 0)
                return VQ_FORM_FIELD_NUL;
            const Sequence sequence = sequence_at(p, end);
            if (!sequence.well_formed)
                return VQ_FORM_FIELD_NOT_UTF8;
            p += sequence.length;
        } while (p < end && *p >= 0x80);
    }
    return VQ_FORM_FIELD_OK;
}

std::size_t replaced_length(const unsigned char *text, std::size_t n) noexcept
{
    const unsigned char *const end = text + n;
    std::size_t length = 0;
    const unsigned char *p = text;
    while (p < end) {
        const unsigned char *const plain = skip_plain_ascii(p, end);
        length += static_cast<std::size_t>(plain - p);
        p = plain;
        if (p == end)
            break;
        const Sequence sequence = *p == 0 ? Sequence{1, false} : sequence_at(p, end);
        length += sequence.well_formed ? sequence.length : kReplacementLength;
        p += sequence.length;
    }
    return length;
}

void replace_in_place(char *text, std::size_t n, std::size_t length) noexcept
{
    // The text moves to the end of its new length, then is rewritten from
    // the front. A replacement is never shorter than what it replaces, so
    // the writer stays behind the reader: it writes only bytes already read.
    const auto *in = reinterpret_cast<const unsigned char *>(text + (length - n));
    std::memmove(text + (length - n), text, n);
    const unsigned char *const end = in + n;
    char *out = text;
    while (in < end) {
        const unsigned char *const plain = skip_plain_ascii(in, end);
        std::memmove(out, in, static_cast<std::size_t>(plain - in));
        out += plain - in;
        in = plain;
        if (in == end)
            break;
        const Sequence sequence = *in == 0 ? Sequence{1, false} : sequence_at(in, end);
        if (sequence.well_formed) {
            std::memmove(out, in, sequence.length);
            out += sequence.length;
        } else {
            std::memcpy(out, kReplacement, kReplacementLength);
            out += kReplacementLength;
        }
        in += sequence.length;
    }
}

} // namespace vq
