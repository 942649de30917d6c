/* SPDX-License-Identifier: ISC */
// Fuzz input seen as a C string: what a NUL-terminated API receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velquarin_fuzz {

inline std::string_view as_bytes(const std::uint8_t *data, std::size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

// The text up to its first NUL byte.
inline std::string_view until_nul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace velquarin_fuzz
