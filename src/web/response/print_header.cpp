// SPDX-License-Identifier: ISC
// Any header line, under the same rule as the core's own header lines.
#include <cstring>

#include "response/header_line.h"
#include "velquarin-web.h"

namespace vq {
namespace {

int print_header_line(const char *name, const char *value) noexcept
{
    if (name == nullptr || value == nullptr || !is_token(name) || !is_header_value(value))
        return -1;
    // Strings only: the core writes them where they stand, in one write.
    return cgi_response_print("%s: %s\r\n", name, value);
}

} // namespace
} // namespace vq

extern "C" {

int vq_response_print_header(const char *name, const char *value) noexcept
{
    return vq::print_header_line(name, value);
}

} // extern "C"
