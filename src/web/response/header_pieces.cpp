// SPDX-License-Identifier: ISC
#include "web/response/header_pieces.h"

#include <array>
#include <climits>
#include <utility>

#include "response/header_line.h"
#include "velquarin.h"

namespace vq {
namespace {

constexpr std::string_view kSeparator = ": ";
constexpr std::string_view kLineEnd = "\r\n";

struct Pieces {
    std::array<std::string_view, kMaxHeaderPieces> text{};
    std::size_t count = 0;
    std::size_t total = 0;

    bool add(std::string_view piece) noexcept
    {
        if (count == text.size() || piece.size() > INT_MAX - total)
            return false;
        text[count++] = piece;
        total += piece.size();
        return true;
    }
};

bool add_line(const HeaderLine &line, Pieces &pieces) noexcept
{
    if (!is_token(line.name) || !pieces.add(line.name) || !pieces.add(kSeparator))
        return false;
    for (std::size_t i = 0; i < line.value_count; ++i) {
        if (!is_header_value(line.value[i]) || !pieces.add(line.value[i]))
            return false;
    }
    return pieces.add(kLineEnd);
}

// The pieces as the arguments of "%.*s" conversions: a width, then the
// text, for each piece in turn.
template <std::size_t Argument> auto conversion_argument(const Pieces &pieces) noexcept
{
    const std::string_view piece = pieces.text[Argument / 2];
    if constexpr (Argument % 2 == 0)
        return static_cast<int>(piece.size());
    else
        return piece.data() != nullptr ? piece.data() : "";
}

// Only "%.*s" conversions: the core hands the pieces to the system where
// they stand, in one write; the unused ones are empty.
template <std::size_t... Argument>
int print_pieces(const Pieces &pieces,
                 [[maybe_unused]] std::index_sequence<Argument...> arguments) noexcept
{
    static_assert(sizeof...(Argument) == 2 * kMaxHeaderPieces, "a width and a text a piece");
    return cgi_response_print("%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s",
                              conversion_argument<Argument>(pieces)...);
}

} // namespace

int print_header_lines(const HeaderLine *lines, std::size_t count) noexcept
{
    Pieces pieces;
    for (std::size_t i = 0; i < count; ++i) {
        if (!add_line(lines[i], pieces))
            return -1;
    }
    return print_pieces(pieces, std::make_index_sequence<2 * kMaxHeaderPieces>());
}

} // namespace vq
