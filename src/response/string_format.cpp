// SPDX-License-Identifier: ISC
#include "response/string_format.h"

#include <cstring>

namespace vq {
namespace {

enum class Conversion { Percent, String, StringWithPrecision, Other };

// What the conversion that starts at format (just past its '%') is, and
// where the text after it starts.
Conversion conversion_at(const char *&format) noexcept
{
    if (format[0] == '%') {
        format += 1;
        return Conversion::Percent;
    }
    if (format[0] == 's') {
        format += 1;
        return Conversion::String;
    }
    if (format[0] == '.' && format[1] == '*' && format[2] == 's') {
        format += 3;
        return Conversion::StringWithPrecision;
    }
    return Conversion::Other;
}

// As the C library's printf prints a null string, which the formats this
// walk does not take get: glibc's "(null)" when the precision allows all of
// it and nothing otherwise, musl's "(null)" cut to the precision.
std::string_view null_string(int precision) noexcept
{
    constexpr std::string_view kNull = "(null)";
    if (precision < 0 || static_cast<std::size_t>(precision) >= kNull.size())
        return kNull;
#if defined(__GLIBC__)
    return {};
#else
    return kNull.substr(0, static_cast<std::size_t>(precision));
#endif
}

std::string_view string_argument(const char *text, int precision) noexcept
{
    if (text == nullptr)
        return null_string(precision);
    if (precision < 0)
        return text;
    return {text, strnlen(text, static_cast<std::size_t>(precision))};
}

// Walks the format once; with args null it only checks that every piece is
// understood and fits, otherwise it takes the strings and keeps the pieces.
bool walk(const char *format, va_list *args, FormatPieces &out) noexcept
{
    out.count = 0;
    while (*format != '\0') {
        if (out.count == kMaxFormatPieces)
            return false;
        if (*format != '%') {
            const char *text = format;
            while (*format != '\0' && *format != '%')
                ++format;
            out.pieces[out.count++] = {text, static_cast<std::size_t>(format - text)};
            continue;
        }
        const char *conversion = format + 1;
        switch (conversion_at(conversion)) {
        case Conversion::Percent:
            out.pieces[out.count++] = {format + 1, 1};
            break;
        case Conversion::String:
            if (args != nullptr)
                out.pieces[out.count] = string_argument(va_arg(*args, const char *), -1);
            ++out.count;
            break;
        case Conversion::StringWithPrecision:
            if (args != nullptr) {
                const int precision = va_arg(*args, int);
                out.pieces[out.count] = string_argument(va_arg(*args, const char *), precision);
            }
            ++out.count;
            break;
        case Conversion::Other:
            return false;
        }
        format = conversion;
    }
    return true;
}

} // namespace

bool split_string_format(const char *format, va_list args, FormatPieces &out) noexcept
{
    if (!walk(format, nullptr, out))
        return false;
    va_list taken;
    va_copy(taken, args);
    walk(format, &taken, out);
    va_end(taken);
    return true;
}

} // namespace vq
