/* SPDX-License-Identifier: ISC */
// UTF-8 text as a form's keys and values must be: well-formed by Unicode's
// Table 3-7 (no overlong form, no surrogate, nothing above U+10FFFF, no
// broken sequence) and without U+0000, which a C string cannot hold.
#pragma once

#include <cstddef>

#include "velquarin-web.h"

namespace vq {

// VQ_FORM_FIELD_OK, or the first fault of the n bytes at text:
// VQ_FORM_FIELD_NOT_UTF8 or VQ_FORM_FIELD_NUL.
VqFormFieldStatus check_utf8_text(const unsigned char *text, std::size_t n) noexcept;

// The n bytes at text with each maximal subpart of an ill-formed sequence,
// and each NUL, replaced by U+FFFD, as the WHATWG Encoding standard's UTF-8
// decoder (and Unicode's recommended practice) replace them.
// The length they have once replaced.
std::size_t replaced_length(const unsigned char *text, std::size_t n) noexcept;

// The replacement in place: the text is at [text, text + n) and becomes
// the length bytes that replaced_length() gave, for which there is room.
void replace_in_place(char *text, std::size_t n, std::size_t length) noexcept;

} // namespace vq
