// SPDX-License-Identifier: ISC
// Any header line, and a redirect's two, under the same rule as the core's
// own header lines.
#include <string_view>

#include "velquarin-web.h"
#include "web/response/header_pieces.h"

namespace vq {
namespace {

int print_header(const char *name, const char *value) noexcept
{
    if (name == nullptr || value == nullptr)
        return -1;
    const std::string_view text = value;
    const HeaderLine line = {name, &text, 1};
    return print_header_lines(&line, 1);
}

int print_redirect(const char *status, const char *location) noexcept
{
    if (status == nullptr || location == nullptr)
        return -1;
    const std::string_view status_text = status;
    const std::string_view location_text = location;
    const HeaderLine lines[] = {{"Status", &status_text, 1}, {"Location", &location_text, 1}};
    return print_header_lines(lines, 2);
}

} // namespace
} // namespace vq

extern "C" {

int vq_response_print_header(const char *name, const char *value) noexcept
{
    return vq::print_header(name, value);
}

int vq_response_print_redirect(const char *status, const char *location) noexcept
{
    return vq::print_redirect(status, location);
}

} // extern "C"
