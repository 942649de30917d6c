/* SPDX-License-Identifier: ISC */
// The two stages of reading a request. Each runs alone as an exported call
// (cgi_request_read_headers, cgi_request_read_body_restricted), and both
// run in turn in cgi_request_read and cgi_request_read_restricted.
#pragma once

#include "velquarin.h"

namespace vq {

// Header stage: a new record from REQUEST_METHOD, CONTENT_TYPE and
// QUERY_STRING, stored in request only on success.
CgiRequestResult read_header_stage(CgiRequest *&request) noexcept;

// Body stage on a record made by the header stage. When it refuses the
// method, the length or the body, the record is released and request set
// to null; a record that already has a body is left as it was.
CgiRequestResult read_body_stage(CgiRequest *&request,
                                 const CgiRequestRestrict &restriction) noexcept;

// The restriction a caller's pointer stands for: null means the defaults.
const CgiRequestRestrict &restriction_or_defaults(const CgiRequestRestrict *restriction) noexcept;

} // namespace vq
