/* SPDX-License-Identifier: ISC */
// HTML escaping, shared by the public escaper and the escaped response.
#pragma once

#include <cstddef>

#include "util/byte_expansion.h"

namespace vq {

// Escapes the n bytes at text. Fails (a null text) when the escaped form
// would be longer than max_length, known before anything is allocated, or
// when no memory is left.
ExpandedText html_escape(const char *text, std::size_t n, std::size_t max_length) noexcept;

} // namespace vq
