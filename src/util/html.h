// HTML escaping, shared by the public escaper and the escaped response.
#pragma once

#include <cstddef>

namespace velquarin {

struct EscapedText {
    char *text;         // malloc'd and NUL-terminated; null on failure
    std::size_t length; // bytes before the NUL
};

// Escapes the n bytes at text. Fails (a null text) when the escaped form
// would be longer than max_length, known before anything is allocated, or
// when no memory is left.
EscapedText html_escape(const char *text, std::size_t n, std::size_t max_length) noexcept;

} // namespace velquarin
