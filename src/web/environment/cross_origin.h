// SPDX-License-Identifier: ISC
// Telling a request another site sent from one of the site's own pages:
// the rule of Go's CrossOriginProtection and of the frameworks that use
// Fetch Metadata against cross-site request forgery.
#pragma once

#include <string_view>

namespace vq {

// What a request says of where it came from; a header that is absent is
// an empty view with present false.
struct RequestOrigin {
    std::string_view method;
    bool has_fetch_site = false;
    std::string_view fetch_site; // Sec-Fetch-Site
    bool has_origin = false;
    std::string_view origin; // Origin
    bool has_host = false;
    std::string_view host; // Host
    bool has_server_port = false;
    std::string_view server_port; // the port the request came in on
};

// False for a request that changes state (any method but GET, HEAD and
// OPTIONS) that another site sent: Sec-Fetch-Site is neither
// "same-origin" nor "none", or, without it, Origin names another host and
// port than Host (or Origin is "null" or malformed, or Host is absent).
// Where Host has no port, the server's own port matches too.
bool origin_allowed(const RequestOrigin &request) noexcept;

} // namespace vq
