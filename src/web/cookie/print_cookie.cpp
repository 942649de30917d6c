// SPDX-License-Identifier: ISC
// Set-Cookie lines, as one write each, under the header-line rule.
#include "velquarin-web.h"
#include "web/cookie/set_cookie.h"
#include "web/response/header_pieces.h"

namespace vq {
namespace {

// Joins the building of a cookie line to its printing: the make_ functions check the input and
// fill a SetCookie, whose pieces go out as one header. Refused input returns -1 before anything is
// printed.
int print_set_cookie(const SetCookie &line) noexcept
{
    const HeaderLine header = {"Set-Cookie", line.pieces, line.count};
    return print_header_lines(&header, 1);
}

int print_cookie(const char *name, const char *value, const VqCookieOptions *options) noexcept
{
    // The pieces are views into the arguments and into line's own buffers, so line stays in place
    // until printing is done.
    SetCookie line;
    return make_set_cookie(name, value, options, line) ? print_set_cookie(line) : -1;
}

int print_cookie_deletion(const char *name, const VqCookieOptions *options) noexcept
{
    SetCookie line;
    // A deletion ignores the max_age and expires of options.
    return make_cookie_deletion(name, options, line) ? print_set_cookie(line) : -1;
}

} // namespace
} // namespace vq

extern "C" {

int vq_response_print_cookie(const char *name, const char *value,
                             const VqCookieOptions *options) noexcept
{
    return vq::print_cookie(name, value, options);
}

int vq_response_print_cookie_deletion(const char *name, const VqCookieOptions *options) noexcept
{
    return vq::print_cookie_deletion(name, options);
}

} // extern "C"
