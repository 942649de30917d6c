// SPDX-License-Identifier: ISC
#include "web/environment/header_variable.h"

#include <algorithm>

#include <unistd.h>

#include "velquarin-web.h"

#include "response/header_line.h"
#include "web/text_parts.h"

namespace vq {
namespace {

// The variable's name a header name gives, byte by byte.
char variable_byte(char c) noexcept
{
    if (c == '-')
        return '_';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// A function object, so that all_of calls it directly (see
// variable_forms.cpp).
constexpr auto is_name_byte = [](char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
};

bool equals_folded(std::string_view name, std::string_view upper) noexcept
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (variable_byte(name[i]) != upper[i])
            return false;
    return true;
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
    const bool named =
        std::equal(name.begin(), name.end(), header.begin(), header.end(),
                   [](char stored, char asked) { return stored == variable_byte(asked); });
    return named ? entry + name_length + 1 : nullptr;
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
    if (name.empty() || equals_folded(name, "PROXY"))
        return nullptr;
    if (!std::all_of(name.begin(), name.end(), is_name_byte))
        return nullptr;
    // The two headers the server passes without the HTTP_ prefix.
    const bool unprefixed =
        equals_folded(name, "CONTENT_TYPE") || equals_folded(name, "CONTENT_LENGTH");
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
