/* SPDX-License-Identifier: ISC */
// The baseline parser: the least work a form parser can do. One pass over
// the text, split at '&' and the first '=', decoded in place, pointers
// stored in an array the caller provides. No allocation, no copies.
#pragma once

#include <cstddef>

namespace velquarin_bench {

struct LimitPair {
    char *key;   // null when the key did not decode
    char *value; // null when the value did not decode
};

// Parses the n bytes at text (text[n] must be writable) into at most
// capacity pairs; returns how many were stored. Segments without '=' are
// skipped, as the library does; an invalid or above-0x7F escape makes its
// side null.
std::size_t limit_parse(char *text, std::size_t n, LimitPair *pairs, std::size_t capacity);

} // namespace velquarin_bench
