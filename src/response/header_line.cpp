// SPDX-License-Identifier: ISC
#include "response/header_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vq {
namespace {

// The values are bit sets: kToken includes kValue's bit, so a byte allowed in a name also passes
// the value check.
enum ByteClass : std::uint8_t {
    kControl = 0,   // refused everywhere in a header line
    kValue = 1,     // may stand in a value
    kToken = 1 | 2, // may stand in a value and in a name
};

// Filled at compile time from general to specific; the first loop sets every entry, so it must run
// before the token marks.
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0; byte < 256; ++byte)
        classes[byte] = byte >= 0x20 && byte != 0x7f ? kValue : kControl;
    classes['\t'] = kValue;
    for (unsigned byte = '0'; byte <= '9'; ++byte)
        classes[byte] = kToken;
    for (unsigned byte = 'A'; byte <= 'Z'; ++byte)
        classes[byte] = kToken;
    for (unsigned byte = 'a'; byte <= 'z'; ++byte)
        classes[byte] = kToken;
    for (const char mark : std::string_view("!#$%&'*+-.^_`|~"))
        classes[static_cast<unsigned char>(mark)] = kToken;
    return classes;
}();

// Needs every wanted bit: a space has class 1, and 1 & 3 is 1, not 3, so it fails as kToken. Empty
// text passes.
bool all_of_class(std::string_view text, std::uint8_t wanted) noexcept
{
    return std::all_of(text.begin(), text.end(), [wanted](char byte) {
        // Where char is signed, bytes from 0x80 on would otherwise give a wrong index.
        return (kByteClasses[static_cast<unsigned char>(byte)] & wanted) == wanted;
    });
}

} // namespace

bool is_header_value(std::string_view value) noexcept
{
    return all_of_class(value, kValue);
}

bool is_token(std::string_view name) noexcept
{
    return !name.empty() && all_of_class(name, kToken);
}

} // namespace vq
