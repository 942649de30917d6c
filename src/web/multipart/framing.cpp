// SPDX-License-Identifier: ISC
// The boundaries of a multipart body and the header lines between them.
#include "web/multipart/framing.h"

#include <cstring>

#include "web/ascii_text.h"

namespace vq {
namespace {

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) noexcept
{
    return text.size() - at >= prefix.size() &&
           std::memcmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

std::size_t skip_padding(std::string_view text, std::size_t at) noexcept
{
    while (at < text.size() && is_blank(text[at]))
        ++at;
    return at;
}

} // namespace

PartScanner::PartScanner(std::string_view body, std::string_view boundary,
                         const VqMultipartLimits &limits) noexcept
    : body_(body), limits_(limits), delimiter_{'\r', '\n', '-', '-'},
      delimiter_length_(4 + boundary.size())
{
    std::memcpy(delimiter_ + 4, boundary.data(), boundary.size());
}

// What follows a boundary found at the line start before after: RFC
// 2046's transport padding then CR LF (another part), or "--" (the close).
// As Go's reader decides, a boundary followed by anything but a blank, CR,
// LF or "--" is not one, and its bytes are content.
PartScanner::Verdict PartScanner::judge_boundary(std::size_t after) const noexcept
{
    const std::size_t size = body_.size();
    if (after == size)
        return {VQ_ERROR_MULTIPART_UNTERMINATED, After::content, 0};
    const char first = body_[after];
    std::size_t line_end = after;
    After kind = After::next_part;
    if (first == '-') {
        if (after + 1 == size || body_[after + 1] != '-')
            return {VQ_OK, After::content, 0};
        kind = After::close;
        line_end = after + 2;
    } else if (!is_blank(first) && first != '\r' && first != '\n') {
        return {VQ_OK, After::content, 0};
    }
    line_end = skip_padding(body_, line_end);
    if (kind == After::close && line_end == size)
        return {VQ_OK, After::close, size};
    if (line_end == size || (body_[line_end] == '\r' && line_end + 1 == size))
        return {VQ_ERROR_MULTIPART_UNTERMINATED, kind, 0};
    if (starts_with(body_, line_end, "\r\n"))
        return {VQ_OK, kind, line_end + 2};
    if (body_[line_end] == '\n')
        return {VQ_ERROR_MULTIPART_BARE_LINE_END, kind, 0};
    return {VQ_ERROR_MULTIPART_BOUNDARY_LINE, kind, 0};
}

// The preamble is skipped line by line, whatever its line ends: the first
// boundary opens a line, at the body's start or after a LF. A line that
// only starts like one is still preamble, as for Go.
VqResult PartScanner::find_first_boundary() noexcept
{
    const std::string_view dash_boundary(delimiter_ + 2, delimiter_length_ - 2);
    std::size_t line = 0;
    for (;;) {
        if (starts_with(body_, line, dash_boundary)) {
            const Verdict verdict = judge_boundary(line + dash_boundary.size());
            if (verdict.after != After::content &&
                verdict.result != VQ_ERROR_MULTIPART_BOUNDARY_LINE) {
                if (verdict.result != VQ_OK)
                    return verdict.result;
                phase_ = verdict.after == After::close ? Phase::closed : Phase::part;
                position_ = verdict.resume;
                return VQ_OK;
            }
        }
        const void *newline = std::memchr(body_.data() + line, '\n', body_.size() - line);
        if (newline == nullptr)
            return VQ_ERROR_MULTIPART_UNTERMINATED;
        line = static_cast<std::size_t>(static_cast<const char *>(newline) - body_.data()) + 1;
    }
}

// From position_ to the blank line: every line ends in CR LF, holds no
// other CR, does not start with the boundary, and keeps to the limits.
VqResult PartScanner::read_header_lines(std::size_t &end, std::size_t &content) noexcept
{
    const std::string_view dash_boundary(delimiter_ + 2, delimiter_length_ - 2);
    std::size_t line = position_;
    std::size_t lines = 0;
    for (;;) {
        const void *found = std::memchr(body_.data() + line, '\n', body_.size() - line);
        if (found == nullptr)
            return VQ_ERROR_MULTIPART_UNTERMINATED;
        const std::size_t newline =
            static_cast<std::size_t>(static_cast<const char *>(found) - body_.data());
        if (newline == line || body_[newline - 1] != '\r')
            return VQ_ERROR_MULTIPART_BARE_LINE_END;
        const std::size_t length = newline - 1 - line;
        if (length == 0) {
            end = line;
            content = newline + 1;
            return VQ_OK;
        }
        if (std::memchr(body_.data() + line, '\r', length) != nullptr)
            return VQ_ERROR_MULTIPART_BARE_LINE_END;
        if (starts_with(body_, line, dash_boundary))
            return VQ_ERROR_MULTIPART_BOUNDARY_IN_HEADER;
        if (++lines > limits_.max_header_lines)
            return VQ_ERROR_MULTIPART_TOO_MANY_HEADER_LINES;
        if (length > limits_.max_header_line_bytes)
            return VQ_ERROR_MULTIPART_HEADER_LINE_TOO_LONG;
        // header_bytes_ never passes the limit, so this cannot wrap.
        if (length + 2 > limits_.max_header_bytes - header_bytes_)
            return VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE;
        header_bytes_ += length + 2;
        line = newline + 1;
    }
}

// The content ends at the next delimiter. One right at its start, without
// the CR LF, is RFC 2046's part without content (headers, then the
// delimiter), which Go reads the same way.
VqResult PartScanner::find_content_end(std::size_t content, std::size_t &end) noexcept
{
    const std::string_view dash_boundary(delimiter_ + 2, delimiter_length_ - 2);
    if (starts_with(body_, content, dash_boundary)) {
        const Verdict verdict = judge_boundary(content + dash_boundary.size());
        if (verdict.after != After::content) {
            if (verdict.result != VQ_OK)
                return verdict.result;
            end = content;
            phase_ = verdict.after == After::close ? Phase::closed : Phase::part;
            position_ = verdict.resume;
            return VQ_OK;
        }
    }
    std::size_t search_from = content;
    for (;;) {
        const void *found = memmem(body_.data() + search_from, body_.size() - search_from,
                                   delimiter_, delimiter_length_);
        if (found == nullptr)
            return VQ_ERROR_MULTIPART_UNTERMINATED;
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char *>(found) - body_.data());
        const Verdict verdict = judge_boundary(at + delimiter_length_);
        if (verdict.after != After::content || verdict.result != VQ_OK) {
            if (verdict.result != VQ_OK)
                return verdict.result;
            end = at;
            phase_ = verdict.after == After::close ? Phase::closed : Phase::part;
            position_ = verdict.resume;
            return VQ_OK;
        }
        search_from = at + 1;
    }
}

VqResult PartScanner::next(RawPart &part, bool &done) noexcept
{
    done = false;
    if (phase_ == Phase::preamble) {
        const VqResult result = find_first_boundary();
        if (result != VQ_OK)
            return result;
    }
    if (phase_ == Phase::closed) {
        done = true;
        return VQ_OK;
    }
    if (++parts_ > limits_.max_parts)
        return VQ_ERROR_MULTIPART_TOO_MANY_PARTS;
    const std::size_t lines_begin = position_;
    std::size_t lines_end = 0;
    std::size_t content = 0;
    VqResult result = read_header_lines(lines_end, content);
    if (result != VQ_OK)
        return result;
    std::size_t content_end = 0;
    result = find_content_end(content, content_end);
    if (result != VQ_OK)
        return result;
    part.header_lines = slice(body_, lines_begin, lines_end);
    part.content = slice(body_, content, content_end);
    return VQ_OK;
}

} // namespace vq
