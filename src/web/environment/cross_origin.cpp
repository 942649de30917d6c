// SPDX-License-Identifier: ISC
#include "web/environment/cross_origin.h"

#include <algorithm>
#include <cstdlib>

#include "velquarin-web.h"
#include "web/ascii_text.h"

namespace vq {
namespace {

constexpr auto is_scheme_byte = [](char c) noexcept {
    return is_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
};

bool is_safe_method(std::string_view method) noexcept
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

struct HostPort {
    std::string_view host;
    std::string_view port; // empty when none is written
};

HostPort split_port(std::string_view authority) noexcept
{
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
        return {authority, {}};
    return {head(authority, colon), tail(authority, colon + 1)};
}

// A serialised origin (RFC 6454): scheme "://" host [":" port], nothing
// after it. Returns false for "null" and anything else.
bool split_origin(std::string_view origin, std::string_view &scheme,
                  std::string_view &authority) noexcept
{
    const std::size_t separator = origin.find("://");
    if (separator == 0 || separator == std::string_view::npos)
        return false;
    scheme = head(origin, separator);
    authority = tail(origin, separator + 3);
    return std::all_of(scheme.begin(), scheme.end(), is_scheme_byte) && !authority.empty() &&
           authority.find_first_of("/?#@ \t") == std::string_view::npos;
}

// Origin's host and port against Host's. A port left out is the scheme's
// default. Where Host has no port at all, the port the request came in on
// also matches: Debian's nginx passes Host without its port ($host), and
// browsers keep cookies for a host whatever its port.
bool same_authority(const RequestOrigin &request) noexcept
{
    std::string_view scheme;
    std::string_view authority;
    if (!split_origin(request.origin, scheme, authority) || !request.has_host)
        return false;
    const std::string_view default_port = equals_ignoring_case(scheme, "https")  ? "443"
                                          : equals_ignoring_case(scheme, "http") ? "80"
                                                                                 : "";
    const HostPort origin = split_port(authority);
    const HostPort host = split_port(request.host);
    if (host.host.empty() || !equals_ignoring_case(origin.host, host.host))
        return false;
    const std::string_view origin_port = origin.port.empty() ? default_port : origin.port;
    if (!host.port.empty())
        return origin_port == host.port;
    return origin_port == default_port ||
           (request.has_server_port && origin_port == request.server_port);
}

RequestOrigin from_environment() noexcept
{
    RequestOrigin request;
    const auto take = [](const char *name, bool &present, std::string_view &value) {
        const char *text = std::getenv(name);
        // An empty header says nothing, as an absent one.
        present = text != nullptr && *text != '\0';
        if (present)
            value = text;
    };
    bool has_method = false;
    take("REQUEST_METHOD", has_method, request.method);
    take("HTTP_SEC_FETCH_SITE", request.has_fetch_site, request.fetch_site);
    take("HTTP_ORIGIN", request.has_origin, request.origin);
    take("HTTP_HOST", request.has_host, request.host);
    take("SERVER_PORT", request.has_server_port, request.server_port);
    return request;
}

} // namespace

bool origin_allowed(const RequestOrigin &request) noexcept
{
    if (is_safe_method(request.method))
        return true;
    if (request.has_fetch_site)
        return request.fetch_site == "same-origin" || request.fetch_site == "none";
    // Neither header: not a browser, or an old one on the site's own page;
    // every browser since 2020 sends Origin with a cross-site POST.
    if (!request.has_origin)
        return true;
    return same_authority(request);
}

} // namespace vq

extern "C" {

VqResult vq_request_check_origin(void) noexcept
{
    return vq::origin_allowed(vq::from_environment()) ? VQ_OK : VQ_ERROR_CROSS_ORIGIN;
}

} // extern "C"
