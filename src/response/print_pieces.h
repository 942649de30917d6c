/* SPDX-License-Identifier: ISC */
// A call's output, given as pieces, printed whole or not at all.
#pragma once

#include <cstddef>
#include <string_view>

#include "io/stdout_write.h"

namespace vq {

// The most pieces one print takes.
constexpr std::size_t kMaxPrintPieces = io::kMaxWritePieces;

// Prints the pieces, in order, as one call's whole output (io::write_stdout).
// Returns their total, or -1 when it would exceed INT_MAX (then nothing is
// printed) or a byte could not be handed over.
int print_pieces(const std::string_view *pieces, std::size_t count) noexcept;

} // namespace vq
