// SPDX-License-Identifier: ISC
// Reading the whole request in one call: the header stage, then, when it
// succeeded, the body stage.
#include "request/read_stages.h"
#include "velquarin.h"

namespace vq {
namespace {

CgiRequestResult read_request(CgiRequest *&request, const CgiRequestRestrict &restriction) noexcept
{
    const CgiRequestResult result = read_header_stage(request);
    if (result != CGI_REQUEST_OK)
        return result;
    return read_body_stage(request, restriction);
}

} // namespace
} // namespace vq

extern "C" {

CgiRequestResult cgi_request_read(CgiRequest **request) noexcept
{
    return request != nullptr ? vq::read_request(*request, CGI_REQUEST_RESTRICT_DEFAULTS)
                              : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

CgiRequestResult cgi_request_read_restricted(CgiRequest **request,
                                             const CgiRequestRestrict *restriction) noexcept
{
    return request != nullptr ? vq::read_request(*request, vq::restriction_or_defaults(restriction))
                              : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

} // extern "C"
