// SPDX-License-Identifier: ISC
// Checks a part's header lines and picks out the two this parser reads.
#include "web/multipart/part_headers.h"

#include "response/header_line.h"
#include "web/multipart/media_params.h"

namespace vq {
namespace {

struct Field {
    std::string_view name;
    std::string_view value;
};

bool split_field(std::string_view line, Field &field) noexcept
{
    // The same rule as for the header lines this library writes.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    field.name = head(line, colon);
    field.value = tail(line, colon + 1);
    if (!is_token(field.name) || !is_header_value(field.value))
        return false;
    field.value = trim_blanks(field.value);
    return true;
}

} // namespace

VqResult read_part_headers(std::string_view lines, PartHeaders &headers) noexcept
{
    headers = {};
    bool has_disposition = false;
    std::string_view disposition;
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        if (end == std::string_view::npos) // the framing ends every line so
            return VQ_ERROR_MULTIPART_HEADER_SYNTAX;
        const std::string_view line = head(lines, end);
        lines.remove_prefix(end + 2);
        Field field;
        // A line that starts with a blank folds into the one before it,
        // which RFC 9110 has retired; it is refused with the rest.
        if (!split_field(line, field))
            return VQ_ERROR_MULTIPART_HEADER_SYNTAX;
        if (equals_ignoring_case(field.name, "content-disposition")) {
            // Two would let two readers of the request see two names.
            if (has_disposition)
                return VQ_ERROR_MULTIPART_DISPOSITION;
            has_disposition = true;
            disposition = field.value;
        } else if (equals_ignoring_case(field.name, "content-type") &&
                   headers.content_type.data() == nullptr) {
            headers.content_type = field.value; // a view into the line, never null
        }
    }
    if (!has_disposition || !parse_disposition(disposition, headers.disposition))
        return VQ_ERROR_MULTIPART_DISPOSITION;
    return VQ_OK;
}

} // namespace vq
