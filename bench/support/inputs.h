/* SPDX-License-Identifier: ISC */
// Deterministic benchmark inputs: form text, prose and form bodies of a
// given size, the same bytes in every run.
#pragma once

#include <cstddef>
#include <string>

namespace velquarin_bench {

// The largest body the default restriction accepts.
constexpr std::size_t kBodyLimit = 4u << 20;

// Form-encoded text: words joined by '+' (about 14%), about 3% of the
// bytes start a %XX escape of punctuation.
std::string form_text(std::size_t n);

// Letters, digits and '.', '-', '_': nothing for a decoder to change.
std::string plain_text(std::size_t n);

// English-like prose: words, spaces, commas, full stops, an apostrophe or
// quote now and then, a line feed every few dozen words, a rare '&'.
std::string prose(std::size_t n);

// "a=1&" repeated: the smallest pair that still has a key and a value.
std::string tiny_pairs(std::size_t n);

// "=&" repeated: the most pairs a body of n bytes can hold.
std::string empty_pairs(std::size_t n);

// "field<N>=some+value%21&" with N counting up.
std::string realistic_pairs(std::size_t n);

// "v=" and one value in which 30% of the decoded bytes come from %XX.
std::string escaped_value(std::size_t n);

// "v=" and one value of 'x' bytes: the longest value a body can carry.
std::string long_value(std::size_t n);

// "v=" and one value of "%41" escapes only, as many as fit; the one or two
// bytes left over are plain.
std::string escape_run(std::size_t n);

} // namespace velquarin_bench
