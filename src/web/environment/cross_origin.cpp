// SPDX-License-Identifier: ISC
#include "web/environment/cross_origin.h"

#include <cstdlib>

#include "velquarin-web.h"
#include "web/text_parts.h"

namespace vq {
namespace {

char folded(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool equals_folded(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

bool is_safe_method(std::string_view method) noexcept
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// A host and port without the scheme's default port, so "example.org"
// and "example.org:443" are one authority for https.
std::string_view without_default_port(std::string_view authority, std::string_view port) noexcept
{
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
        return authority;
    return tail(authority, colon + 1) == port ? head(authority, colon) : authority;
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
    for (const char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    return !authority.empty() && authority.find_first_of("/?#@ \t") == std::string_view::npos;
}

bool same_authority(std::string_view origin, std::string_view host) noexcept
{
    std::string_view scheme;
    std::string_view authority;
    if (!split_origin(origin, scheme, authority))
        return false;
    const std::string_view port = equals_folded(scheme, "https")  ? "443"
                                  : equals_folded(scheme, "http") ? "80"
                                                                  : "";
    if (!port.empty()) {
        authority = without_default_port(authority, port);
        host = without_default_port(host, port);
    }
    return !host.empty() && equals_folded(authority, host);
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
    return request.has_host && same_authority(request.origin, request.host);
}

} // namespace vq

extern "C" {

VqResult vq_request_check_origin(void) noexcept
{
    return vq::origin_allowed(vq::from_environment()) ? VQ_OK : VQ_ERROR_CROSS_ORIGIN;
}

} // extern "C"
