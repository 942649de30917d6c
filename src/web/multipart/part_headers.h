// SPDX-License-Identifier: ISC
// The header lines of one part, once the framing has found them.
#pragma once

#include <string_view>

#include "velquarin-web.h"
#include "web/multipart/disposition.h"

namespace vq {

struct PartHeaders {
    Disposition disposition;
    std::string_view content_type; // empty data() when the part has none
};

// lines: the part's header lines, each ending in CR LF, without the blank
// line (the framing has already checked the line ends). VQ_OK, or
// VQ_ERROR_MULTIPART_HEADER_SYNTAX for a line that is not a token, a colon
// and a value free of control bytes but the tab (a folded line included),
// or VQ_ERROR_MULTIPART_DISPOSITION.
VqResult read_part_headers(std::string_view lines, PartHeaders &headers) noexcept;

} // namespace vq
