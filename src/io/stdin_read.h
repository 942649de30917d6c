/* SPDX-License-Identifier: ISC */
// The body's bytes from standard input, exactly as many as announced.
#pragma once

#include <cstddef>

namespace vq::io {

// Reads length bytes into buffer: first those the program's stdin stream
// has buffered but not handed out, then straight from descriptor 0, never
// a byte more. Counts in arrived how many have come, as they come (a
// cancelled thread's cleanup reads it); fewer than length at the end means
// the input ended early or failed, or stdin is wide-oriented, when nothing
// is read. stdio's buffers keep no copy of what was taken.
void read_stdin_body(char *buffer, std::size_t length, std::size_t &arrived) noexcept;

} // namespace vq::io
