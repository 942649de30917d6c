// Response output: formatted, flushed at once, header lines refused when
// they could break the header.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <glib.h>
#include <glib/gprintf.h>

#include "util/html.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

// Every call hands its bytes to the OS before returning; a failing flush
// is not reported, the count stays the formatter's.
__attribute__((format(printf, 1, 0))) int print_flushed(const char *format, va_list args) noexcept
{
    const int count = g_vprintf(format, args);
    std::fflush(stdout);
    return count;
}

__attribute__((format(printf, 1, 2))) int print(const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int count = print_flushed(format, args);
    va_end(args);
    return count;
}

// A CR or LF in a header value would let request data add header lines or
// end the header early.
bool breaks_header(const char *value) noexcept
{
    return std::strpbrk(value, "\r\n") != nullptr;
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
    const int count = velquarin::print_flushed(format, args);
    va_end(args);
    return count;
}

int cgi_response_print_status(const char *status) noexcept
{
    if (status == nullptr)
        status = "200 OK";
    if (velquarin::breaks_header(status))
        return -1;
    return velquarin::print("Status: %s\r\n", status);
}

int cgi_response_print_content_type(const char *content_type) noexcept
{
    if (content_type == nullptr)
        return 0;
    if (velquarin::breaks_header(content_type))
        return -1;
    return velquarin::print("Content-Type: %s\r\n", content_type);
}

int cgi_response_print_content_length(unsigned long length) noexcept
{
    return velquarin::print("Content-Length: %lu\r\n", length);
}

int cgi_response_print_crlf(void) noexcept
{
    return velquarin::print("\r\n");
}

int cgi_response_print_html_escaped(const char *text) noexcept
{
    if (text == nullptr)
        return 0;
    char *escaped = velquarin::html_escape(text);
    if (escaped == nullptr)
        return -1;
    const int count = velquarin::print("%s", escaped);
    velquarin::wipe_and_free_str(escaped);
    return count;
}

} // extern "C"
