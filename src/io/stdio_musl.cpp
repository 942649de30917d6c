// SPDX-License-Identifier: ISC
// musl's FILE is opaque: all that is known of it comes from the accessors
// musl gives in <stdio_ext.h> (src/stdio/ext.c and ext2.c there). They
// reach the bytes read ahead and not yet handed out, and the count of
// bytes waiting for output, not those bytes themselves; musl keeps no file
// offset of its own, and its wide streams convert each character to bytes
// as it is written or read, so they hold bytes too.
#include "io/stdio_access.h"

#include <algorithm>
#include <cwchar>

#include <stdio_ext.h>

#if defined(__GLIBC__)
#error "stdio_musl.cpp is musl's: build stdio_glibc.cpp on glibc"
#endif
#if !VELQUARIN_HAVE___FREADAHEAD || !VELQUARIN_HAVE___FREADPTR
#error                                                                                             \
    "reading the body exactly needs glibc's FILE fields or <stdio_ext.h>'s __freadahead and __freadptr, as musl has; this C library has neither"
#endif
#if !VELQUARIN_HAVE___FPENDING || !VELQUARIN_HAVE___FPURGE
#error                                                                                             \
    "writing in order with stdio needs glibc's FILE fields or <stdio_ext.h>'s __fpending and __fpurge, as musl has; this C library has neither"
#endif

namespace vq::io {
namespace {

// The bytes read ahead and not yet handed out, in stdio's buffer.
Span read_ahead(const std::FILE *stream) noexcept
{
    std::size_t size = 0;
    const char *bytes = __freadptr(const_cast<std::FILE *>(stream), &size);
    return {const_cast<char *>(bytes), bytes != nullptr ? size : 0};
}

} // namespace

int descriptor_of(const std::FILE *stream) noexcept
{
    return ::fileno(const_cast<std::FILE *>(stream));
}

bool is_wide(const std::FILE *stream) noexcept
{
    return std::fwide(const_cast<std::FILE *>(stream), 0) > 0;
}

StreamSpans stream_memory(const std::FILE *stream) noexcept
{
    StreamSpans spans;
    const Span ahead = read_ahead(stream);
    if (ahead.length != 0)
        spans.spans[spans.count++] = ahead;
    return spans;
}

StreamSpans filled_input(const std::FILE *stream) noexcept
{
    return stream_memory(stream);
}

std::size_t buffered_input(const std::FILE *stream) noexcept
{
    return __freadahead(const_cast<std::FILE *>(stream));
}

std::size_t take_buffered_input(std::FILE *stream, char *out, std::size_t length,
                                StreamSpans &handed_out) noexcept
{
    handed_out.count = 0;
    const Span ahead = read_ahead(stream);
    const std::size_t take = std::min(ahead.length, length);
    if (take == 0)
        return 0;
    // fread copies them from where __freadptr points, ungetc's included,
    // and moves past them: there they stay.
    const std::size_t taken = std::fread(out, 1, take, stream);
    handed_out.spans[handed_out.count++] = {ahead.begin, taken};
    return taken;
}

void discard_input(std::FILE *stream) noexcept
{
    __fpurge(stream);
}

bool holds_characters(const std::FILE * /*stream*/) noexcept
{
    return false;
}

bool convert_characters_into(std::FILE * /*stream*/, int /*sink*/) noexcept
{
    return true;
}

bool flush_unreachable_output(std::FILE *stream) noexcept
{
    // The only way out for them is stdio's own write, which gives up on a
    // full non-blocking descriptor or a signal and forgets them.
    return __fpending(stream) == 0 || std::fflush(stream) == 0;
}

std::string_view pending_output(const std::FILE * /*stream*/) noexcept
{
    return {};
}

void forget_pending_output(std::FILE * /*stream*/) noexcept
{}

void forget_offset(std::FILE * /*stream*/) noexcept
{}

} // namespace vq::io
