// SPDX-License-Identifier: ISC
// Response output: every call hands all its bytes to the operating system
// before it returns, or returns -1; header lines are refused when they
// could break the header.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "io/cancel_cleanup.h"
#include "response/formatted_print.h"
#include "response/header_line.h"
#include "response/print_pieces.h"
#include "util/html.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace vq {
namespace {

// A count the int result can carry: the longest line a call may print.
constexpr std::size_t kMaxCount = INT_MAX;

int print_line(std::initializer_list<std::string_view> pieces) noexcept
{
    return print_pieces(pieces.begin(), pieces.size());
}

int print_header(std::string_view name, const char *value) noexcept
{
    if (!is_header_value(value))
        return -1;
    return print_line({name, value, "\r\n"});
}

int print_content_length(unsigned long length) noexcept
{
    // Not std::to_chars: libc++ keeps it in its library, which this one
    // does not link.
    char digits[std::numeric_limits<unsigned long>::digits10 + 1]; // the longest value
    char *const end = digits + sizeof digits;
    char *first = end;
    do {
        *--first = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length != 0);
    return print_line({"Content-Length: ", {first, static_cast<std::size_t>(end - first)}, "\r\n"});
}

void release_escaped_on_cancel(void *escaped) noexcept
{
    const auto *text = static_cast<const ExpandedText *>(escaped);
    wipe_and_free(text->text, text->length);
}

int print_html_escaped(const char *text) noexcept
{
    // The bound comes before the escaped copy, so a text that could never
    // be printed costs no allocation of its escaped size.
    ExpandedText escaped = html_escape(text, std::strlen(text), kMaxCount);
    if (escaped.text == nullptr)
        return -1;
    const int count = io::run_with_cancel_cleanup(release_escaped_on_cancel, &escaped, [&] {
        return print_line({{escaped.text, escaped.length}});
    });
    wipe_and_free(escaped.text, escaped.length);
    return count;
}

} // namespace
} // namespace vq

extern "C" {

int cgi_response_print(const char *format, ...) noexcept
{
    if (format == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    const int count = vq::print_formatted(format, args);
    va_end(args);
    return count;
}

int cgi_response_print_status(const char *status) noexcept
{
    return vq::print_header("Status: ", status != nullptr ? status : "200 OK");
}

int cgi_response_print_content_type(const char *content_type) noexcept
{
    return content_type != nullptr ? vq::print_header("Content-Type: ", content_type) : 0;
}

int cgi_response_print_content_length(unsigned long length) noexcept
{
    return vq::print_content_length(length);
}

int cgi_response_print_crlf(void) noexcept
{
    return vq::print_line({"\r\n"});
}

int cgi_response_print_html_escaped(const char *text) noexcept
{
    return text != nullptr ? vq::print_html_escaped(text) : 0;
}

} // extern "C"
