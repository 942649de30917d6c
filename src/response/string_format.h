/* SPDX-License-Identifier: ISC */
// Formats made only of text and string conversions, the usual way text
// reaches a response, printed without a formatter: their pieces are the
// format's own text and the strings themselves, so nothing is copied.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace vq {

constexpr std::size_t kMaxFormatPieces = 16;

struct FormatPieces {
    std::string_view pieces[kMaxFormatPieces];
    std::size_t count = 0;
};

// Splits format into the pieces printf would print, taking each string from
// args. Only literal text, "%%", "%s" and "%.*s" are understood; for any
// other conversion, or more pieces than fit, returns false without reading
// args.
bool split_string_format(const char *format, va_list args, FormatPieces &out) noexcept;

} // namespace vq
