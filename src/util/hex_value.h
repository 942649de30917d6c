/* SPDX-License-Identifier: ISC */
// The value of a hexadecimal digit, for every decoder of %XX escapes in
// either library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vq {

// A hex digit's value; kNotHex for any other byte. A digit's value fits in
// four bits and kNotHex does not, so one test of two values' OR tells
// whether both are digits, and a bad digit shifted up by four is above
// any byte.
inline constexpr std::uint8_t kNotHex = 0xFF;

inline constexpr auto kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto &entry : table)
        entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

} // namespace vq
