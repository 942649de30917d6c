// SPDX-License-Identifier: ISC
// HTML escaping: the output holds no raw quote, apostrophe, '>', CR or
// backspace, an '&' only opening one of the five references and a '<' only
// opening "<br/>" and its line feed; undoing the escapes gives the input
// without its CRs and backspaces.
#include <string>
#include <string_view>

#include <velquarin.h>

#include "check.h"
#include "fuzz_target.h"
#include "input_text.h"

using namespace velquarin_fuzz;

namespace {

struct Escape {
    std::string_view text;
    char stands_for;
};

constexpr Escape kEscapes[] = {
    {"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
    {"&quot;", '"'}, {"&#x27;", '\''}, {"<br/>\n", '\n'},
};

// The escape starting at rest, or null when rest starts with none.
const Escape *escape_at(std::string_view rest)
{
    for (const Escape &escape : kEscapes) {
        if (rest.substr(0, escape.text.size()) == escape.text)
            return &escape;
    }
    return nullptr;
}

std::string unescape(std::string_view escaped)
{
    std::string plain;
    std::size_t i = 0;
    while (i < escaped.size()) {
        const char c = escaped[i];
        if (c == '&' || c == '<') {
            const Escape *escape = escape_at(escaped.substr(i));
            require(escape != nullptr, "'&' and '<' appear only as the start of an escape");
            plain.push_back(escape->stands_for);
            i += escape->text.size();
            continue;
        }
        require(std::string_view("\"'>\r\b").find(c) == std::string_view::npos,
                "no raw quote, apostrophe, '>', CR or backspace");
        plain.push_back(c);
        ++i;
    }
    return plain;
}

std::string without_cr_and_backspace(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if (c != '\r' && c != '\b')
            kept.push_back(c);
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(until_nul(as_bytes(data, size)));
    char *escaped = cgi_util_str_htmlescape(text.c_str());
    require(escaped != nullptr, "escaping a text gives a text");
    const std::string_view output(escaped);
    require(output.size() <= 6 * text.size(), "escaped text is at most six times as long");
    require(unescape(output) == without_cr_and_backspace(text),
            "undoing the escapes gives the input without CR and backspace");
    cgi_util_zero_free_str(escaped);
    return 0;
}
