// SPDX-License-Identifier: ISC
#include "web/environment/header_variable.h"

#include <algorithm>

#include <unistd.h>

#include "velquarin-web.h"

#include "response/header_line.h"
#include "web/ascii_text.h"

namespace vq {
namespace {

// The variable's name a header name gives, byte by byte.
char variable_byte(char c) noexcept
{
    if (c == '-')
        return '_';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

constexpr auto is_name_byte = [](char c) noexcept {
    return is_letter(c) || is_digit(c) || c == '-';
};

// Whether the server would put header in the variable variable_name.
bool names_variable(std::string_view header, std::string_view variable_name) noexcept
{
    return std::equal(header.begin(), header.end(), variable_name.begin(), variable_name.end(),
                      [](char asked, char stored) { return variable_byte(asked) == stored; });
}

// The value of entry ("NAME=value") when its name is prefix then the
// variable name of header; null otherwise.
const char *value_if_named(const char *entry, std::string_view prefix,
                           std::string_view header) noexcept
{
    const std::string_view text = entry;
    const std::size_t name_length = prefix.size() + header.size();
    if (text.size() <= name_length || text[name_length] != '=' ||
        head(text, prefix.size()) != prefix)
        return nullptr;
    const std::string_view name = tail(head(text, name_length), prefix.size());
    return names_variable(header, name) ? entry + name_length + 1 : nullptr;
}

// As getenv(3), without a copy of the variable's name: the first entry
// of the environment that matches.
const char *find_variable(std::string_view prefix, std::string_view header) noexcept
{
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (const char *value = value_if_named(*entry, prefix, header))
            return value;
    return nullptr;
}

} // namespace

const char *request_header(std::string_view name) noexcept
{
    if (name.empty() || names_variable(name, "PROXY"))
        return nullptr;
    if (!std::all_of(name.begin(), name.end(), is_name_byte))
        return nullptr;
    // The two headers the server passes without the HTTP_ prefix.
    const bool unprefixed =
        names_variable(name, "CONTENT_TYPE") || names_variable(name, "CONTENT_LENGTH");
    const char *value = find_variable(unprefixed ? "" : "HTTP_", name);
    return value != nullptr && is_header_value(value) ? value : nullptr;
}

} // namespace vq

extern "C" {

const char *vq_request_header(const char *name) noexcept
{
    return name != nullptr ? vq::request_header(name) : nullptr;
}

} // extern "C"
