/* SPDX-License-Identifier: ISC */
// The name-value pairs of PARAMS and GET_VALUES: each length one byte
// below 128, else four bytes with the top bit set.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/fastcgi/wiping_bytes.h"

namespace vq::fcgi {

struct NameValue {
    std::string_view name;
    std::string_view value;
};

// Walks the pairs of one whole stream, never reading past its end.
class NameValueReader {
public:
    NameValueReader(const unsigned char *bytes, std::size_t length) noexcept
        : at_(bytes), end_(bytes + length)
    {}
    // The next pair, or false at the end or at a pair whose lengths run
    // past the stream (then malformed() says so).
    bool next(NameValue &pair) noexcept;
    bool malformed() const noexcept { return malformed_; }

private:
    bool read_length(std::size_t &length) noexcept;

    const unsigned char *at_;
    const unsigned char *end_;
    bool malformed_ = false;
};

// Appends one encoded pair; false when it would pass limit.
bool append_pair(WipingBytes &out, std::string_view name, std::string_view value,
                 std::size_t limit) noexcept;

} // namespace vq::fcgi
