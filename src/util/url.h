// URL form decoding on a span, shared by the public decoder and the parser.
#pragma once

#include <cstddef>

namespace velquarin {

// Decodes the n bytes at text ('+' is a space, %XX a byte up to 0x7F).
// Returns a malloc'd NUL-terminated string, or null on an invalid escape or
// when no memory is left. Never reads past text + n.
char *url_decode(const char *text, std::size_t n) noexcept;

} // namespace velquarin
