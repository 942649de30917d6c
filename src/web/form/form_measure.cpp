// SPDX-License-Identifier: ISC
// Counting a form before it is parsed: fields, decoded lengths, room.
#include "web/form/form_measure.h"

#include "util/byte_block.h"
#include "util/byte_scan.h"
#include "web/form/percent_decode.h"

namespace vq {
namespace {

struct SideMeasure {
    std::size_t decoded;     // bytes once decoded
    std::size_t replaceable; // escapes and raw bytes from 0x80: what U+FFFD may stand for
};

// Bytes from 0x80 are counted only under replacement, which alone needs them.
template <Replacement replacement>
SideMeasure measure_side(const unsigned char *p, const unsigned char *const end) noexcept
{
    std::size_t escapes = 0;
    std::size_t high = 0;
    const unsigned char *const begin = p;
#if VELQUARIN_BYTE_BLOCKS
    while (static_cast<std::size_t>(end - p) >= kBlockSize) {
        const ByteBlock block = load_block(p);
        // The shift leaves 1 in each lane whose byte is 0x80 or more, so the sum counts them.
        if constexpr (replacement == Replacement::lossy)
            high += sum_lanes(block >> 7);
        // Each pass handles the lowest set bit and clears it. opens_escape gets the end of the
        // side, not of the block, so an escape that runs into the next block is still counted.
        for (unsigned percent = lane_bits(lanes_equal(block, '%')); percent != 0;
             percent &= percent - 1)
            escapes += opens_escape(p + first_bit(percent), end);
        p += kBlockSize;
    }
#endif
    // Takes the bytes left after the last full block, or the whole side when blocks are not built
    // in.
    for (; p < end; ++p) {
        if constexpr (replacement == Replacement::lossy)
            high += *p >> 7;
        escapes += *p == '%' && opens_escape(p, end);
    }
    // An escape turns three bytes into one, so each takes 2 off: "a%41b" is 5 bytes long and
    // decodes to 3.
    return {static_cast<std::size_t>(end - begin) - 2 * escapes, escapes + high};
}

// Adds to the room, false when it no longer fits in a size.
bool add_room(std::size_t &room, std::size_t bytes) noexcept
{
    return !__builtin_add_overflow(room, bytes, &room);
}

// U+FFFD takes three bytes in UTF-8 and decoded already holds one for each replaceable spot, so
// replaceable is added twice. For "%FFa" that is 2 decoded, 1 extra and 2 more, making 5. This is
// an upper bound, as not every spot need be replaced.
bool add_side(std::size_t &room, const SideMeasure &side, Replacement replacement) noexcept
{
    if (!add_room(room, side.decoded) || !add_room(room, 1))
        return false;
    return replacement == Replacement::none ||
           (add_room(room, side.replaceable) && add_room(room, side.replaceable));
}

template <Replacement replacement>
FormMeasure measure_fields(std::string_view text, const VqFormLimits &limits) noexcept
{
    FormMeasure measure{VQ_OK, 0, 0};
    const char *const end = text.data() + text.size();
    for (const char *segment = text.data();;) {
        const DelimiterScan scan = scan_to_delimiter(segment, end, '&', '=');
        // A segment for which the scan reports no mark is passed over: it is neither counted nor
        // held to a limit.
        if (scan.mark != nullptr) {
            // Tested before counting, so exactly max_fields fields pass and the next is refused
            // before its sides are measured. Errors return zeros, so no partial count gets out.
            if (measure.fields == limits.max_fields)
                return {VQ_ERROR_FORM_TOO_MANY_FIELDS, 0, 0};
            ++measure.fields;
            const auto *key = reinterpret_cast<const unsigned char *>(segment);
            const auto *equals = reinterpret_cast<const unsigned char *>(scan.mark);
            const auto *next = reinterpret_cast<const unsigned char *>(scan.delimiter);
            const SideMeasure key_side = measure_side<replacement>(key, equals);
            if (key_side.decoded > limits.max_key_length)
                return {VQ_ERROR_FORM_KEY_TOO_LONG, 0, 0};
            const SideMeasure value_side = measure_side<replacement>(equals + 1, next);
            if (value_side.decoded > limits.max_value_length)
                return {VQ_ERROR_FORM_VALUE_TOO_LONG, 0, 0};
            // An empty key or value still takes its one byte of room.
            if (!add_side(measure.text_room, key_side, replacement) ||
                !add_side(measure.text_room, value_side, replacement))
                return {VQ_ERROR_NO_MEMORY, 0, 0};
        }
        // Text that ends in a delimiter gets one more pass over an empty segment before the loop
        // stops here.
        if (scan.delimiter == end)
            break;
        segment = scan.delimiter + 1;
    }
    return measure;
}

} // namespace

FormMeasure measure_form(std::string_view text, const VqFormLimits &limits,
                         Replacement replacement) noexcept
{
    // The choice is made once here, so the loops over the bytes carry no test for it.
    return replacement == Replacement::lossy ? measure_fields<Replacement::lossy>(text, limits)
                                             : measure_fields<Replacement::none>(text, limits);
}

} // namespace vq
