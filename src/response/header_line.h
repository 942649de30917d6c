// SPDX-License-Identifier: ISC
// What may stand in a response header line: the one rule for every header
// either library writes, so a value cannot add a line or end the header.
#pragma once

#include <string_view>

namespace vq {

// A field value, a status line or a media type: any byte but a control
// one, the horizontal tab excepted. CR and LF would end the line early;
// the other controls are refused by some HTTP parsers and passed on by
// others, so what a client sees would depend on the server in between.
// Bytes from 0x80 on pass: they are UTF-8 text (or obs-text) to HTTP.
bool is_header_value(std::string_view value) noexcept;

// An HTTP token: a header or cookie name. Not empty, and only letters,
// digits and !#$%&'*+-.^_`|~.
bool is_token(std::string_view name) noexcept;

} // namespace vq
