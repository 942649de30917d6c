// SPDX-License-Identifier: ISC
#include "web/cookie/cookie_bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vq {
namespace {

// Checks cookie text with one table lookup a byte: each entry holds a bit for every class its byte
// belongs to, and the public checks differ only in the bit they hand to all_of_class. Empty text
// passes each of them, so a caller that needs content must test for that itself.
enum CookieClass : std::uint8_t {
    kOctet = 1,    // cookie-octet
    kReceived = 2, // in a received value
    kPath = 4,     // in a Path attribute
    kDomain = 8,   // in a Domain attribute
};

constexpr std::array<std::uint8_t, 256> kCookieClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0x20; byte < 0x7f; ++byte)
        classes[byte] = kOctet | kReceived | kPath;
    // Plain assignments narrow what the loop above set, so they must follow it; the |= lines below
    // only add kDomain. A comma ends as 6, '-' as 15.
    classes[' '] = kReceived | kPath;
    classes[','] = kReceived | kPath;
    classes['"'] = kPath;
    classes['\\'] = kPath;
    classes[';'] = 0;
    for (unsigned byte = '0'; byte <= '9'; ++byte)
        classes[byte] |= kDomain;
    for (unsigned byte = 'A'; byte <= 'Z'; ++byte)
        classes[byte] |= kDomain;
    for (unsigned byte = 'a'; byte <= 'z'; ++byte)
        classes[byte] |= kDomain;
    classes['-'] |= kDomain;
    classes['.'] |= kDomain;
    return classes;
}();

bool all_of_class(std::string_view text, std::uint8_t wanted) noexcept
{
    // The cast keeps the index from going negative where char is signed: byte 0xE9 looks up entry
    // 233, which is 0, and fails.
    return std::all_of(text.begin(), text.end(), [wanted](char byte) {
        return (kCookieClasses[static_cast<unsigned char>(byte)] & wanted) != 0;
    });
}

} // namespace

bool is_cookie_octets(std::string_view value) noexcept
{
    return all_of_class(value, kOctet);
}

bool is_received_cookie_value(std::string_view value) noexcept
{
    return all_of_class(value, kReceived);
}

bool is_path_attribute(std::string_view path) noexcept
{
    return all_of_class(path, kPath);
}

bool is_domain_attribute(std::string_view domain) noexcept
{
    return all_of_class(domain, kDomain);
}

} // namespace vq
