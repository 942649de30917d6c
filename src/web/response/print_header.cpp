// SPDX-License-Identifier: ISC
// Any header line, and a redirect's two, under the same rule as the core's
// own header lines.
#include <string_view>

#include "velquarin-web.h"
#include "web/response/header_pieces.h"

extern "C" {

int vq_response_print_header(const char *name, const char *value) noexcept
{
    if (name == nullptr || value == nullptr)
        return -1;
    const std::string_view text = value;
    const vq::HeaderLine line = {name, &text, 1};
    return vq::print_header_lines(&line, 1);
}

int vq_response_print_redirect(const char *status, const char *location) noexcept
{
    if (status == nullptr || location == nullptr)
        return -1;
    const std::string_view status_text = status;
    const std::string_view location_text = location;
    const vq::HeaderLine lines[] = {{"Status", &status_text, 1}, {"Location", &location_text, 1}};
    return vq::print_header_lines(lines, 2);
}

} // extern "C"
