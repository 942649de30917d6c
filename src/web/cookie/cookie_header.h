// SPDX-License-Identifier: ISC
// A Cookie header read as browsers write it (RFC 6265, 5.4): "name=value"
// pairs joined by ';' and a space. Names are kept as they are: a name is
// never percent-decoded or folded, so no other cookie can pass for a
// "__Host-" one.
#pragma once

#include <cstddef>
#include <string_view>

namespace vq {

// One piece between two ';', without the spaces and tabs around it.
struct CookiePiece {
    std::size_t length = 0; // its name and value bytes: the piece but its '='
    bool kept = false;      // a token name, '=', and a value of received bytes
    std::string_view name;  // when kept
    std::string_view value; // when kept, without enclosing double quotes
};

// Takes the next non-empty piece off the front of header; false when none
// is left.
bool next_cookie_piece(std::string_view &header, CookiePiece &piece) noexcept;

} // namespace vq
