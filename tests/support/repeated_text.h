/* SPDX-License-Identifier: ISC */
// A NUL-terminated text of any length made of one byte repeated, backed by
// a single chunk of memory mapped again and again: a text longer than
// INT_MAX costs a megabyte, not gigabytes.
#pragma once

#include <cstddef>

namespace velquarin_test {

class RepeatedText {
public:
    // length bytes of c, then a NUL. c() is null when the mappings failed.
    RepeatedText(char c, std::size_t length);
    ~RepeatedText();
    RepeatedText(const RepeatedText &) = delete;
    RepeatedText &operator=(const RepeatedText &) = delete;

    const char *c_str() const noexcept { return text_; }

private:
    char *text_ = nullptr;
    std::size_t mapped_ = 0;
};

} // namespace velquarin_test
