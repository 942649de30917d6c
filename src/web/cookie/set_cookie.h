// SPDX-License-Identifier: ISC
// The value of a Set-Cookie line, checked and cut into the pieces it is
// printed from: nothing a browser would refuse, store in another form or
// read as more attributes gets through.
#pragma once

#include <cstddef>
#include <string_view>

#include "velquarin-web.h"
#include "web/cookie/http_date.h"

namespace vq {

struct SetCookie {
    // name, '=', value, then the attributes; at most kMostPieces.
    static constexpr std::size_t kMostPieces = 12;
    std::string_view pieces[kMostPieces];
    std::size_t count = 0;
    // What the pieces point into.
    char expires[kHttpDateLength];
    char max_age[20];
};

// A cookie that holds value: false when anything is refused. options may
// be null (the defaults).
bool make_set_cookie(const char *name, const char *value, const VqCookieOptions *options,
                     SetCookie &line) noexcept;

// The line that drops a cookie set with these options.
bool make_cookie_deletion(const char *name, const VqCookieOptions *options,
                          SetCookie &line) noexcept;

} // namespace vq
