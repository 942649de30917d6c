// SPDX-License-Identifier: ISC
// The boundary a multipart/form-data request names in its Content-Type.
#pragma once

#include <cstddef>
#include <string_view>

#include "velquarin-web.h"

namespace vq {

// RFC 2046's longest boundary.
inline constexpr std::size_t kLongestBoundary = 70;

// VQ_OK with boundary viewing content_type (boundary characters hold no
// escape, so a quoted one is a plain slice of it);
// VQ_ERROR_MULTIPART_CONTENT_TYPE for another media type or a malformed
// parameter list; VQ_ERROR_MULTIPART_BOUNDARY for a missing, repeated or
// invalid boundary.
VqResult boundary_of(std::string_view content_type, std::string_view &boundary) noexcept;

} // namespace vq
