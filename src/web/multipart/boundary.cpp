// SPDX-License-Identifier: ISC
// The boundary parameter of a multipart/form-data Content-Type.
#include "web/multipart/boundary.h"

#include <algorithm>
#include <array>

#include "web/multipart/media_params.h"

namespace vq {
namespace {

// RFC 2046's bcharsnospace and the space, which may not end a boundary.
constexpr auto kBoundaryChar = [] {
    std::array<bool, 256> table{};
    for (unsigned c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        table[c] = true;
        table[c - 'A' + 'a'] = true;
    }
    // The backslash is absent, so a quoted value written with an escape fails the check instead of
    // being unescaped.
    for (const char c : std::string_view("'()+_,-./:=? "))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool is_valid_boundary(std::string_view boundary) noexcept
{
    // The empty test comes first because back() on an empty view is undefined; 70 characters pass,
    // 71 fail.
    return !boundary.empty() && boundary.size() <= kLongestBoundary && boundary.back() != ' ' &&
           std::all_of(boundary.begin(), boundary.end(),
                       [](char c) { return kBoundaryChar[static_cast<unsigned char>(c)]; });
}

} // namespace

VqResult boundary_of(std::string_view content_type, std::string_view &boundary) noexcept
{
    const TypeAndParams parts = split_type(content_type);
    if (!equals_ignoring_case(parts.type, "multipart/form-data"))
        return VQ_ERROR_MULTIPART_CONTENT_TYPE;
    MediaParams params(parts.params);
    MediaParam param{};
    bool found = false;
    // The loop runs to the end even once the boundary is found, so a malformed or repeated
    // parameter after it still refuses the header.
    for (;;) {
        const ParamStep step = params.next(param);
        if (step == ParamStep::end)
            break;
        if (step == ParamStep::malformed)
            return VQ_ERROR_MULTIPART_CONTENT_TYPE;
        if (!equals_ignoring_case(param.name, "boundary"))
            continue;
        // A second boundary is refused even when its value equals the first.
        if (found)
            return VQ_ERROR_MULTIPART_BOUNDARY;
        found = true;
        boundary = param.value;
    }
    // Without found, a header naming no boundary would be judged by whatever the caller's view
    // held before; on failure that view may already be overwritten.
    return found && is_valid_boundary(boundary) ? VQ_OK : VQ_ERROR_MULTIPART_BOUNDARY;
}

} // namespace vq
