/* SPDX-License-Identifier: ISC */
// URL form decoding and encoding on a span: the public calls and the parser
// work through these.
#pragma once

#include <cstddef>

namespace vq {

// Decodes the n bytes at text ('+' is a space, %XX a byte up to 0x7F).
// Returns a malloc'd NUL-terminated string, or null on an invalid escape or
// when no memory is left. Never reads past text + n.
char *url_decode(const char *text, std::size_t n) noexcept;

// The same for a text inside a larger buffer, of which readable bytes from
// text on (at least n) may be loaded; the bytes past n are never used.
char *url_decode(const char *text, std::size_t n, std::size_t readable) noexcept;

// Encodes the n bytes at text (space is '+', 69 characters stay, every other
// byte is %xx). Returns a malloc'd NUL-terminated string, or null when no
// memory is left or the result would not fit in a size.
char *url_encode(const char *text, std::size_t n) noexcept;

} // namespace vq
