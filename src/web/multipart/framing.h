// SPDX-License-Identifier: ISC
// RFC 2046's framing of a multipart body: where each part's header lines
// and content lie, and the limits on the header lines, without allocating.
#pragma once

#include <cstddef>
#include <string_view>

#include "velquarin-web.h"
#include "web/multipart/boundary.h"

namespace vq {

struct RawPart {
    std::string_view header_lines; // each with its CR LF, the blank line not included
    std::string_view content;
};

// Walks the body part by part. The first call finds the first boundary
// past the preamble; the last reaches the closing one, past which the
// epilogue is never looked at.
class PartScanner {
public:
    PartScanner(std::string_view body, std::string_view boundary,
                const VqMultipartLimits &limits) noexcept;

    // VQ_OK with part filled and done false; VQ_OK with done true after
    // the closing boundary; or the code that refuses the body.
    VqResult next(RawPart &part, bool &done) noexcept;

private:
    enum class Phase { preamble, part, closed };
    enum class After { content, next_part, close };
    struct Verdict {
        VqResult result;
        After after;
        std::size_t resume; // where the next part's header lines begin
    };

    Verdict judge_boundary(std::size_t after) const noexcept;
    VqResult find_first_boundary() noexcept;
    VqResult read_header_lines(std::size_t &end, std::size_t &content) noexcept;
    VqResult find_content_end(std::size_t content, std::size_t &end) noexcept;

    std::string_view body_;
    VqMultipartLimits limits_;
    // CR LF "--" boundary: the delimiter; the dash-boundary is its tail.
    char delimiter_[4 + kLongestBoundary];
    std::size_t delimiter_length_;
    Phase phase_ = Phase::preamble;
    std::size_t position_ = 0;
    std::size_t parts_ = 0;
    std::size_t header_bytes_ = 0;
};

} // namespace vq
