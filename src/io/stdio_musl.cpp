// SPDX-License-Identifier: ISC
// musl's FILE is opaque: all that is known of it comes from the accessors
// musl gives in <stdio_ext.h> (src/stdio/ext.c and ext2.c there). They
// reach the bytes read ahead and not yet handed out, and the count of
// bytes waiting for output, not those bytes themselves; musl keeps no file
// offset of its own, and its wide streams convert each character to bytes
// as it is written or read, so they hold bytes too. Pending output is
// therefore written by stdio itself, into a file the caller copies out.
#include "io/stdio_access.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "io/cancel_cleanup.h"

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

// The stream's descriptor while stdio flushes into another file: its own
// open file, kept aside, and where it goes back.
struct Diverted {
    int descriptor;
    int saved;
};

void put_descriptor_back(void *diverted) noexcept
{
    auto &d = *static_cast<Diverted *>(diverted);
    if (d.saved < 0)
        return;
    ::dup2(d.saved, d.descriptor);
    ::close(std::exchange(d.saved, -1));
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

bool holds_characters(const std::FILE *stream) noexcept
{
    // No accessor reaches the bytes themselves: only stdio can write them.
    return __fpending(const_cast<std::FILE *>(stream)) != 0;
}

bool convert_characters_into(std::FILE *stream, int sink) noexcept
{
    // musl's FILE keeps its descriptor's number out of reach, so for this
    // flush that number names the sink; the caller holds the stream's lock.
    // (A write(2) to it from elsewhere meanwhile lands in the sink behind
    // the stream's bytes, and goes out with them.) The sink is a file, so
    // the flush neither waits nor gives up half-way.
    Diverted diverted = {::fileno(stream), -1};
    diverted.saved = ::fcntl(diverted.descriptor, F_DUPFD_CLOEXEC, 0);
    if (diverted.saved < 0)
        return false;
    if (::dup2(sink, diverted.descriptor) < 0) {
        ::close(diverted.saved);
        return false;
    }
    // Its write to the sink is a cancellation point.
    const bool flushed = run_with_cancel_cleanup(put_descriptor_back, &diverted,
                                                 [&] { return std::fflush(stream) == 0; });
    put_descriptor_back(&diverted);
    return flushed;
}

bool flush_unreachable_output(std::FILE *stream) noexcept
{
    // holds_characters() has sent any pending bytes the other way first.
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
