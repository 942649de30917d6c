// SPDX-License-Identifier: ISC
#include "web/cookie/cookie_header.h"

#include "response/header_line.h"
#include "web/ascii_text.h"
#include "web/cookie/cookie_bytes.h"

namespace vq {
namespace {

// RFC 6265's cookie-value may be enclosed in double quotes, which are not
// part of what the server set.
std::string_view unquoted(std::string_view value) noexcept
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return head(tail(value, 1), value.size() - 2);
    return value;
}

void classify(std::string_view text, CookiePiece &piece) noexcept
{
    const std::size_t equals = text.find('=');
    piece = {};
    piece.length = text.size() - (equals != std::string_view::npos ? 1 : 0);
    // A piece without '=' is a cookie without a name: nothing can ask for it.
    if (equals == std::string_view::npos)
        return;
    const std::string_view name = head(text, equals);
    const std::string_view value = unquoted(tail(text, equals + 1));
    if (!is_token(name) || !is_received_cookie_value(value))
        return;
    piece.kept = true;
    piece.name = name;
    piece.value = value;
}

} // namespace

bool next_cookie_piece(std::string_view &header, CookiePiece &piece) noexcept
{
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view text = trim_blanks(head(header, end));
        header.remove_prefix(end != std::string_view::npos ? end + 1 : header.size());
        if (!text.empty()) {
            classify(text, piece);
            return true;
        }
    }
    return false;
}

} // namespace vq
