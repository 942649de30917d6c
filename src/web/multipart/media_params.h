// SPDX-License-Identifier: ISC
// The parameters after a media type or a disposition type, as Go's
// mime.ParseMediaType reads them: "; name=token" or "; name=\"quoted\"",
// one trailing ';' allowed, a backslash escaping only a special character.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/ascii_text.h"

namespace vq {

struct MediaParam {
    std::string_view name;  // as written; compare with equals_ignoring_case
    std::string_view value; // as written, without its quotes
    bool quoted;
};

enum class ParamStep { param, end, malformed };

// Walks the text that follows the type: empty, or starting at its ';'.
class MediaParams {
public:
    explicit MediaParams(std::string_view rest) noexcept : rest_(rest) {}
    ParamStep next(MediaParam &param) noexcept;

private:
    std::string_view rest_;
};

// The type before the first ';' without its surrounding blanks, and the
// text from that ';' on.
struct TypeAndParams {
    std::string_view type;
    std::string_view params;
};
TypeAndParams split_type(std::string_view value) noexcept;

// A quoted value with its escapes undone; never longer than the value.
std::size_t unquote(std::string_view value, char *out) noexcept;

} // namespace vq
