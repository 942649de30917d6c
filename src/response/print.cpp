// Response output: every call hands all its bytes to the operating system
// before it returns, or returns -1; header lines are refused when they
// could break the header.
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "response/stdout_write.h"
#include "util/html.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

// A count the int result can carry: the longest line a call may print.
constexpr std::size_t kMaxCount = INT_MAX;

int write_pieces(std::initializer_list<std::string_view> pieces) noexcept
{
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    if (total > kMaxCount)
        return -1;
    if (!write_stdout(pieces.begin(), pieces.size()))
        return -1;
    return static_cast<int>(total);
}

// Most lines fit the stack buffer; the rest are formatted again into one
// of their exact size. Either may hold request text, so both are wiped.
__attribute__((format(printf, 1, 0))) int print_formatted(const char *format, va_list args) noexcept
{
    char line[256];
    va_list again;
    va_copy(again, args);
    int count = std::vsnprintf(line, sizeof line, format, args);
    if (count >= 0 && static_cast<std::size_t>(count) < sizeof line) {
        count = write_pieces({{line, static_cast<std::size_t>(count)}});
    } else if (count >= 0) {
        const auto length = static_cast<std::size_t>(count);
        WipingBuffer text(length + 1);
        count = text && std::vsnprintf(text.get(), length + 1, format, again) == count
                    ? write_pieces({{text.get(), length}})
                    : -1;
    }
    va_end(again);
    wipe(line, sizeof line);
    return count;
}

// A CR or LF in a header value would let request data add header lines or
// end the header early.
bool breaks_header(const char *value) noexcept
{
    return std::strpbrk(value, "\r\n") != nullptr;
}

int print_header(std::string_view name, const char *value) noexcept
{
    if (breaks_header(value))
        return -1;
    return write_pieces({name, value, "\r\n"});
}

int print_content_length(unsigned long length) noexcept
{
    char digits[std::numeric_limits<unsigned long>::digits10 + 1]; // the longest value
    const char *const end = std::to_chars(digits, digits + sizeof digits, length).ptr;
    return write_pieces(
        {"Content-Length: ", {digits, static_cast<std::size_t>(end - digits)}, "\r\n"});
}

int print_html_escaped(const char *text) noexcept
{
    // The bound comes before the escaped copy, so a text that could never
    // be printed costs no allocation of its escaped size.
    const ExpandedText escaped = html_escape(text, std::strlen(text), kMaxCount);
    if (escaped.text == nullptr)
        return -1;
    const int count = write_pieces({{escaped.text, escaped.length}});
    wipe_and_free(escaped.text, escaped.length);
    return count;
}

} // namespace
} // namespace velquarin

extern "C" {

int cgi_response_print(const char *format, ...) noexcept
{
    if (format == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    const int count = velquarin::print_formatted(format, args);
    va_end(args);
    return count;
}

int cgi_response_print_status(const char *status) noexcept
{
    return velquarin::print_header("Status: ", status != nullptr ? status : "200 OK");
}

int cgi_response_print_content_type(const char *content_type) noexcept
{
    return content_type != nullptr ? velquarin::print_header("Content-Type: ", content_type) : 0;
}

int cgi_response_print_content_length(unsigned long length) noexcept
{
    return velquarin::print_content_length(length);
}

int cgi_response_print_crlf(void) noexcept
{
    return velquarin::write_pieces({"\r\n"});
}

int cgi_response_print_html_escaped(const char *text) noexcept
{
    return text != nullptr ? velquarin::print_html_escaped(text) : 0;
}

} // extern "C"
