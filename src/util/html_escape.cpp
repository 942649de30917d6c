// HTML escaping: the five markup characters become references, a line feed
// becomes "<br/>" followed by a line feed, CR and backspace are dropped.
#include <array>
#include <cstdint>
#include <cstring>

#include "util/html.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

struct Replacement {
    std::uint8_t length; // 0 drops the byte, 1 keeps it
    char text[7];
};

constexpr auto kHtmlReplacement = [] {
    std::array<Replacement, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = {1, {static_cast<char>(c)}};
    table['&'] = {5, "&amp;"};
    table['<'] = {4, "&lt;"};
    table['>'] = {4, "&gt;"};
    table['"'] = {6, "&quot;"};
    table['\''] = {6, "&#x27;"};
    table['\n'] = {6, "<br/>\n"};
    table['\r'] = {0, {}};
    table['\b'] = {0, {}};
    return table;
}();

std::size_t escaped_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i)
        length += kHtmlReplacement[in[i]].length;
    return length;
}

} // namespace

char *html_escape(const char *text) noexcept
{
    const std::size_t n = std::strlen(text);
    // Six is the longest replacement.
    if (n > (SIZE_MAX - 1) / 6)
        return nullptr;
    auto *in = reinterpret_cast<const unsigned char *>(text);

    // Sized exactly by a counting pass, so the result needs no second copy.
    const std::size_t length = escaped_length(in, n);
    WipingBuffer result(length + 1);
    if (!result)
        return nullptr;

    char *out = result.get();
    for (std::size_t i = 0; i < n; ++i) {
        const Replacement &r = kHtmlReplacement[in[i]];
        if (r.length == 1) {
            *out++ = static_cast<char>(in[i]);
        } else {
            std::memcpy(out, r.text, r.length);
            out += r.length;
        }
    }
    *out = '\0';
    return result.release();
}

} // namespace velquarin

extern "C" char *cgi_util_str_htmlescape(const char *text) noexcept
{
    if (text == nullptr)
        return nullptr;
    return velquarin::html_escape(text);
}
