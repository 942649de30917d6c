/* SPDX-License-Identifier: ISC */
// printf-style output to the response, handed over whole before return.
#pragma once

#include <cstdarg>

namespace vq {

// Prints format with args: returns the bytes printed, or -1 when they could
// not all be handed over or the formatter failed.
__attribute__((format(printf, 1, 0))) int print_formatted(const char *format,
                                                          va_list args) noexcept;

} // namespace vq
