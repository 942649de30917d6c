// SPDX-License-Identifier: ISC
// The ASCII rules that HTTP headers, CGI variables and multipart headers
// share: letters and digits, blanks, case-insensitive names and plain
// decimal numbers, written once for every subsystem of the companion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/text_parts.h"

namespace vq {

// Byte classes as function objects: algorithms such as std::all_of call
// them directly, where a function pointer would be an indirect call, which
// clang's sanitizers check with the C++ runtime even in a C program.
inline constexpr auto is_digit = [](char c) noexcept { return c >= '0' && c <= '9'; };
inline constexpr auto is_letter = [](char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
};
// HTTP's optional whitespace: a space or a tab.
inline constexpr auto is_blank = [](char c) noexcept { return c == ' ' || c == '\t'; };

constexpr char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equal but for the case of ASCII letters.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && equals_ignoring_case(head(text, prefix.size()), prefix);
}

constexpr std::string_view skip_blanks(std::string_view text) noexcept
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

constexpr std::string_view trim_blanks(std::string_view text) noexcept
{
    text = skip_blanks(text);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits only, and at least one.
constexpr bool is_digits(std::string_view text) noexcept
{
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Plain decimal digits, at least one, no sign or blank, whose value is at
// most limit: then value holds it. Stops at the first digit that would
// pass limit, so no value wraps.
constexpr bool parse_decimal(std::string_view text, std::uint64_t limit,
                             std::uint64_t &value) noexcept
{
    if (text.empty())
        return false;
    std::uint64_t total = 0;
    for (const char c : text) {
        if (!is_digit(c))
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (total > limit / 10)
            return false;
        total *= 10;
        // total is at most limit here, so the difference cannot wrap.
        if (digit > limit - total)
            return false;
        total += digit;
    }
    value = total;
    return true;
}

} // namespace vq
