/* SPDX-License-Identifier: ISC */
// Form decoding of every escape, %80-%FF and %00 included: '+' is a space
// and %XX the byte XX. Unlike the core's decoder, which refuses escapes
// above %7F, this one leaves the bytes to the UTF-8 check that follows.
#pragma once

#include <cstddef>

#include "util/hex_value.h"

namespace vq {

// What becomes of a '%' without two hex digits after it.
enum class BadEscape : bool {
    refuse, // the text does not decode
    keep,   // the '%' stays as it is, as browsers' URLSearchParams keep it
};

// True when the bytes at p, before end, open an escape with two hex digits.
inline bool opens_escape(const unsigned char *p, const unsigned char *end) noexcept
{
    return end - p >= 3 && ((kHexValue[p[1]] | kHexValue[p[2]]) & 0xF0) == 0;
}

// Decodes [in, end) to out. Returns the end of the output, which is never
// longer than the input, or null for a bad escape under BadEscape::refuse.
// readable bytes from in on may be loaded (at least end - in; the bytes
// past end are never used), and kBlockSize bytes past the end of the
// output may be overwritten.
char *percent_decode(const unsigned char *in, const unsigned char *end, std::size_t readable,
                     char *out, BadEscape bad) noexcept;

} // namespace vq
