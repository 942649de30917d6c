// SPDX-License-Identifier: ISC
// Parameters of a Content-Type or Content-Disposition value.
#include "web/multipart/media_params.h"

#include <array>

namespace vq {
namespace {

// RFC 2045's tspecials. Its token, which Go's parser reads, is not
// HTTP's (response/header_line.h): it also takes '{' and '}'.
constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";

constexpr auto kToken = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0x21; c < 0x7f; ++c)
        table[c] = kSpecials.find(static_cast<char>(c)) == std::string_view::npos;
    return table;
}();

bool is_token_char(char c) noexcept
{
    return kToken[static_cast<unsigned char>(c)];
}

bool is_special(char c) noexcept
{
    return kSpecials.find(c) != std::string_view::npos;
}

std::size_t token_length(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && is_token_char(text[i]))
        ++i;
    return i;
}

// The length of a quoted string at the start of text, quotes included, or
// 0 when it has no closing quote.
std::size_t quoted_length(std::string_view text) noexcept
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"')
            return i + 1;
        if (text[i] == '\\' && i + 1 < text.size() && is_special(text[i + 1]))
            ++i;
    }
    return 0;
}

} // namespace

TypeAndParams split_type(std::string_view value) noexcept
{
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return {trim_blanks(value), {}};
    return {trim_blanks(slice(value, 0, semicolon)), tail(value, semicolon)};
}

ParamStep MediaParams::next(MediaParam &param) noexcept
{
    rest_ = skip_blanks(rest_);
    if (rest_.empty())
        return ParamStep::end;
    if (rest_.front() != ';')
        return ParamStep::malformed;
    std::string_view text = skip_blanks(tail(rest_, 1));
    const std::size_t name_length = token_length(text);
    if (name_length == 0)
        // One ';' with nothing after it closes the list; anything else is
        // a parameter without a name.
        return text.empty() ? ParamStep::end : ParamStep::malformed;
    param.name = slice(text, 0, name_length);
    text = skip_blanks(tail(text, name_length));
    if (text.empty() || text.front() != '=')
        return ParamStep::malformed;
    text = skip_blanks(tail(text, 1));
    if (!text.empty() && text.front() == '"') {
        const std::size_t length = quoted_length(text);
        if (length == 0)
            return ParamStep::malformed;
        param.value = slice(text, 1, length - 1);
        param.quoted = true;
        rest_ = tail(text, length);
        return ParamStep::param;
    }
    const std::size_t value_length = token_length(text);
    if (value_length == 0)
        return ParamStep::malformed;
    param.value = slice(text, 0, value_length);
    param.quoted = false;
    rest_ = tail(text, value_length);
    return ParamStep::param;
}

std::size_t unquote(std::string_view value, char *out) noexcept
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && is_special(value[i + 1]))
            ++i;
        out[length++] = value[i];
    }
    return length;
}

} // namespace vq
