/* SPDX-License-Identifier: ISC */
// Handing response bytes to the operating system, all of them or a failure.
#pragma once

#include <cstddef>
#include <string_view>

namespace vq::io {

// The most pieces one write takes.
constexpr std::size_t kMaxWritePieces = 16;

// Writes the pieces, in order, as one call's whole output to stdout, after
// whatever the program left in that stream's buffer; stdout's lock is held
// meanwhile, so the program's own stdio output and other threads' calls
// stay in order around it. When stdout is fd 1's stream, the bytes go to
// the descriptor directly, waiting when it is non-blocking and full and
// going on after signals; any other stream gets them through stdio. False
// when a byte could not be handed over (a full disk, a closed descriptor, a
// reader that has gone), or count is above kMaxWritePieces.
bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept;

} // namespace vq::io
