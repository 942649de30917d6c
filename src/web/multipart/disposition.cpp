// SPDX-License-Identifier: ISC
// A part's Content-Disposition: its field name and file name.
#include "web/multipart/disposition.h"

#include <cstring>

#include "util/hex_value.h"
#include "web/multipart/media_params.h"

namespace vq {
namespace {

unsigned hex_value(char c) noexcept
{
    return kHexValue[static_cast<unsigned char>(c)];
}

// charset'language'text, charset UTF-8 or US-ASCII (any case), every '%'
// followed by two hex digits, and no control byte once decoded: a name
// that would be refused in a header line is not taken from an escape.
// Escapes of a quoted value only stand for special characters, never for
// ' or % or a hex digit, so the value may be judged as written. Returns
// where the text starts, or npos.
std::size_t extended_text(std::string_view value) noexcept
{
    const std::size_t first = value.find('\'');
    if (first == std::string_view::npos || first == 0)
        return std::string_view::npos;
    const std::size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos)
        return std::string_view::npos;
    const std::string_view charset = head(value, first);
    if (!equals_ignoring_case(charset, "utf-8") && !equals_ignoring_case(charset, "us-ascii"))
        return std::string_view::npos;
    const std::string_view text = tail(value, second + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text.size() - i < 3)
            return std::string_view::npos;
        const unsigned high = hex_value(text[i + 1]);
        const unsigned low = hex_value(text[i + 2]);
        if (high == kNotHex || low == kNotHex)
            return std::string_view::npos;
        const unsigned byte = high << 4 | low;
        if (byte < 0x20 || byte == 0x7f)
            return std::string_view::npos;
        i += 2;
    }
    return second + 1;
}

// In place: the decoded text is never longer. Every escape was checked
// by extended_text().
std::size_t decode_escapes(char *text, std::size_t length) noexcept
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '%') {
            text[out++] = static_cast<char>(hex_value(text[i + 1]) << 4 | hex_value(text[i + 2]));
            i += 2;
        } else {
            text[out++] = text[i];
        }
    }
    return out;
}

std::size_t write_value(std::string_view value, bool quoted, char *out) noexcept
{
    if (!quoted) {
        std::memcpy(out, value.data(), value.size());
        return value.size();
    }
    return unquote(value, out);
}

bool uses_extended(const Disposition &disposition) noexcept
{
    return disposition.extended.data() != nullptr &&
           extended_text(disposition.extended) != std::string_view::npos;
}

} // namespace

bool parse_disposition(std::string_view value, Disposition &disposition) noexcept
{
    disposition = {};
    const TypeAndParams parts = split_type(value);
    if (!equals_ignoring_case(parts.type, "form-data"))
        return false;
    MediaParams params(parts.params);
    MediaParam param{};
    bool has_name = false;
    bool has_plain_filename = false;
    bool has_extended = false;
    for (;;) {
        const ParamStep step = params.next(param);
        if (step == ParamStep::end)
            break;
        if (step == ParamStep::malformed)
            return false;
        if (equals_ignoring_case(param.name, "name")) {
            if (has_name)
                return false;
            has_name = true;
            disposition.name = param.value;
            disposition.name_quoted = param.quoted;
        } else if (equals_ignoring_case(param.name, "filename")) {
            if (has_plain_filename)
                return false;
            has_plain_filename = true;
            disposition.filename = param.value;
            disposition.filename_quoted = param.quoted;
        } else if (equals_ignoring_case(param.name, "filename*")) {
            if (has_extended)
                return false;
            has_extended = true;
            disposition.extended = param.value;
            disposition.extended_quoted = param.quoted;
        }
    }
    // An empty name names no field, as for Go's FormName.
    return has_name && !disposition.name.empty();
}

std::size_t name_capacity(const Disposition &disposition) noexcept
{
    return disposition.name.size() + 1;
}

bool has_filename(const Disposition &disposition) noexcept
{
    return disposition.filename.data() != nullptr || uses_extended(disposition);
}

std::size_t filename_capacity(const Disposition &disposition) noexcept
{
    if (uses_extended(disposition))
        return disposition.extended.size() + 1;
    return disposition.filename.size() + 1;
}

void write_name(const Disposition &disposition, char *out) noexcept
{
    out[write_value(disposition.name, disposition.name_quoted, out)] = '\0';
}

void write_filename(const Disposition &disposition, char *out) noexcept
{
    if (!uses_extended(disposition)) {
        out[write_value(disposition.filename, disposition.filename_quoted, out)] = '\0';
        return;
    }
    const std::size_t length = write_value(disposition.extended, disposition.extended_quoted, out);
    // The charset and language end at the second ', which no escape made.
    const char *first = static_cast<const char *>(std::memchr(out, '\'', length));
    const char *second = static_cast<const char *>(
        std::memchr(first + 1, '\'', length - static_cast<std::size_t>(first + 1 - out)));
    const std::size_t skip = static_cast<std::size_t>(second + 1 - out);
    std::memmove(out, out + skip, length - skip);
    out[decode_escapes(out, length - skip)] = '\0';
}

} // namespace vq
