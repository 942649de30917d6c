// SPDX-License-Identifier: ISC
#include "web/environment/variable_forms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>

#include "response/header_line.h"
#include "web/ascii_text.h"

namespace vq {
namespace {

// Decides whether a variable's text has the expected shape. The checks keep no state and work on
// views without changing them. Addresses go to inet_pton through parses_as, which is_ip_address
// and the bracketed case of is_server_name share; the rest look at the bytes directly.
constexpr auto is_host_name_byte = [](char c) noexcept {
    return is_letter(c) || is_digit(c) || c == '.' || c == '-' || c == '_';
};

// inet_pton wants a C string; an address is at most 45 bytes.
bool parses_as(int family, std::string_view text) noexcept
{
    char copy[64];
    // Strictly less than 64 leaves a byte for the terminator. Longer text is refused, not cut,
    // since a cut address could parse as a different one.
    if (text.size() >= sizeof copy)
        return false;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    unsigned char address[16];
    return ::inet_pton(family, copy, address) == 1;
}

} // namespace

int port_number(std::string_view text) noexcept
{
    std::uint64_t port = 0;
    // The leading-zero test also refuses "0" itself, so the lower bound of 1 needs no check of its
    // own.
    if (text.empty() || text.front() == '0' || !parse_decimal(text, 65535, port))
        return -1;
    return static_cast<int>(port);
}

bool is_ip_address(std::string_view text) noexcept
{
    return parses_as(AF_INET, text) || parses_as(AF_INET6, text);
}

bool is_server_name(std::string_view text) noexcept
{
    // For "[::1]" the tail is "::1]", and its first 5 - 2 = 3 bytes are "::1".
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return parses_as(AF_INET6, head(tail(text, 1), text.size() - 2));
    return !text.empty() && std::all_of(text.begin(), text.end(), is_host_name_byte);
}

bool is_script_path(std::string_view text) noexcept
{
    return text.empty() || text.front() == '/';
}

bool is_protocol(std::string_view text) noexcept
{
    if (text == "INCLUDED")
        return true;
    const std::size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos)
        return false;
    const std::string_view name = head(text, slash);
    if (!std::all_of(name.begin(), name.end(), is_letter))
        return false;
    const std::string_view version = tail(text, slash + 1);
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos)
        return is_digits(version);
    // Splitting at the first dot makes "1.1.1" fail, as the tail "1.1" is not all digits.
    return is_digits(head(version, dot)) && is_digits(tail(version, dot + 1));
}

bool is_request_target(std::string_view text) noexcept
{
    return !text.empty() && text.find_first_of(" \t") == std::string_view::npos &&
           is_header_value(text);
}

bool is_on(std::string_view text) noexcept
{
    return text == "1" || equals_ignoring_case(text, "on");
}

} // namespace vq
