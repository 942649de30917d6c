// SPDX-License-Identifier: ISC
// Parts of a string_view that cannot throw: substr() checks its position
// and would pull libstdc++'s exception into the library.
#pragma once

#include <string_view>

namespace vq {

// The first count bytes of text (all of it when it is shorter).
constexpr std::string_view head(std::string_view text, std::size_t count) noexcept
{
    return {text.data(), count < text.size() ? count : text.size()};
}

// text from byte from on (empty at its end when it is shorter): never a
// null pointer where text had bytes, so it can go to memcpy.
constexpr std::string_view tail(std::string_view text, std::size_t from) noexcept
{
    const std::size_t at = from < text.size() ? from : text.size();
    return {text.data() + at, text.size() - at};
}

// Bytes [from, to) of text, cut to its end as head() and tail() are.
constexpr std::string_view slice(std::string_view text, std::size_t from, std::size_t to) noexcept
{
    return head(tail(text, from), to > from ? to - from : 0);
}

} // namespace vq
