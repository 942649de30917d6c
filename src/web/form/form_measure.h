/* SPDX-License-Identifier: ISC */
// The one pass over a form's text before anything is allocated: the limits
// checked, and the room the record needs counted.
#pragma once

#include <cstddef>
#include <string_view>

#include "velquarin-web.h"

namespace vq {

struct FormMeasure {
    VqResult result;       // VQ_OK, or the first limit exceeded
    std::size_t fields;    // key=value segments
    std::size_t text_room; // their keys and values decoded, each with a NUL
};

// What a key or value of the text takes once decoded: '%' with two hex
// digits is one byte, any other byte one. Under replacement, each byte
// from 0x80 and each escape may also become U+FFFD, two bytes more.
enum class Replacement : bool { none, lossy };

FormMeasure measure_form(std::string_view text, const VqFormLimits &limits,
                         Replacement replacement) noexcept;

} // namespace vq
