// SPDX-License-Identifier: ISC
// Header lines made of pieces, printed in one write under the one
// header-line rule (response/header_line.h), so no call of the companion
// writes a header line any other way.
#pragma once

#include <cstddef>
#include <string_view>

namespace vq {

// The most pieces the lines of one call may have, names and marks
// included: what the core prints where they stand, without a copy.
constexpr std::size_t kMaxHeaderPieces = 16;

// One line: "<name>: <value pieces>\r\n".
struct HeaderLine {
    std::string_view name;
    const std::string_view *value; // value_count pieces, joined as they are
    std::size_t value_count;
};

// Prints the lines, in order, as one write: all of them, or -1 with
// nothing printed when a name is not a token, a value piece holds a
// control byte other than the tab, the pieces are more than
// kMaxHeaderPieces, or the total is more than an int can count.
int print_header_lines(const HeaderLine *lines, std::size_t count) noexcept;

} // namespace vq
