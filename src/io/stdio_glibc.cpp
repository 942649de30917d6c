// SPDX-License-Identifier: ISC
// glibc's FILE: the fields of <bits/types/struct_FILE.h>, and the first
// members of struct _IO_wide_data, which that header only declares.
#include "io/stdio_access.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <stdio_ext.h>

#include "io/cancel_cleanup.h"

#if !defined(__GLIBC__)
#error "stdio_glibc.cpp is glibc's: build stdio_musl.cpp on musl"
#endif

namespace vq::io {
namespace {

// The flag of a stream whose get area is ungetc's backup buffer; the main
// get area then waits in the save pointers.
constexpr int kInBackup = 0x0100;
// The flag of a stream on a descriptor.
constexpr int kFileBuffer = 0x2000;

// struct _IO_wide_data, a wide stream's characters, begins with eleven
// wchar_t pointers in this order, then the conversion's state and the one
// before it (libio/libioP.h, the same since glibc 2.2). Read as bytes, so
// that no object is accessed as a type it does not have.
enum WidePointer {
    kWideReadPtr,
    kWideReadEnd,
    kWideReadBase,
    kWideWriteBase,
    kWideWritePtr,
    kWideWriteEnd,
    kWideBufBase,
    kWideBufEnd,
    kWideSaveBase,
    kWideBackupBase,
    kWideSaveEnd,
    kWidePointers
};
constexpr std::size_t kWideStatesOffset = kWidePointers * sizeof(wchar_t *);
constexpr std::size_t kWideStatesSize = 2 * sizeof(std::mbstate_t);

bool in_backup(const std::FILE *stream) noexcept
{
    return (stream->_flags & kInBackup) != 0;
}

void add_span(StreamSpans &spans, const void *begin, const void *end) noexcept
{
    const auto *first = static_cast<const char *>(begin);
    const auto *last = static_cast<const char *>(end);
    if (first != nullptr && last > first && spans.count < kMaxStreamSpans)
        spans.spans[spans.count++] = {const_cast<char *>(first),
                                      static_cast<std::size_t>(last - first)};
}

} // namespace

int descriptor_of(const std::FILE *stream) noexcept
{
    // As fileno() tells: a memory stream's descriptor field means nothing.
    return (stream->_flags & kFileBuffer) != 0 ? stream->_fileno : -1;
}

bool is_wide(const std::FILE *stream) noexcept
{
    return stream->_mode > 0;
}

StreamSpans stream_memory(const std::FILE *stream) noexcept
{
    StreamSpans spans;
    add_span(spans, stream->_IO_buf_base, stream->_IO_buf_end);
    // ungetc's backup buffer, or the main buffer's pointers while in it.
    add_span(spans, stream->_IO_save_base, stream->_IO_save_end);
    if (is_wide(stream)) {
        wchar_t *wide[kWidePointers];
        std::memcpy(wide, stream->_wide_data, sizeof wide);
        add_span(spans, wide[kWideBufBase], wide[kWideBufEnd]);
        // In ungetwc's backup buffer the read pointers are the backup's
        // and the save pointers the main buffer's; else the other way round.
        add_span(spans, wide[kWideReadBase], wide[kWideReadEnd]);
        add_span(spans, wide[kWideSaveBase], wide[kWideSaveEnd]);
        const char *states = reinterpret_cast<const char *>(stream->_wide_data) + kWideStatesOffset;
        add_span(spans, states, states + kWideStatesSize);
    }
    return spans;
}

StreamSpans filled_input(const std::FILE *stream) noexcept
{
    StreamSpans spans;
    if (in_backup(stream)) {
        add_span(spans, stream->_IO_buf_base, stream->_IO_save_end);
        add_span(spans, stream->_IO_read_base, stream->_IO_read_end);
    } else {
        add_span(spans, stream->_IO_buf_base, stream->_IO_read_end);
        add_span(spans, stream->_IO_save_base, stream->_IO_save_end);
    }
    return spans;
}

std::size_t buffered_input(const std::FILE *stream) noexcept
{
    auto unread = static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
    if (in_backup(stream))
        unread += static_cast<std::size_t>(stream->_IO_save_end - stream->_IO_save_base);
    return unread;
}

std::size_t take_buffered_input(std::FILE *stream, char *out, std::size_t length,
                                StreamSpans &handed_out) noexcept
{
    handed_out.count = 0;
    const std::size_t take = std::min(buffered_input(stream), length);
    if (take == 0)
        return 0;
    // No more than stdio holds: fread copies them without a read(2).
    const std::size_t taken = std::fread(out, 1, take, stream);
    // What was handed out still sits behind the read position.
    if (in_backup(stream)) {
        add_span(handed_out, stream->_IO_read_base, stream->_IO_read_ptr);
    } else {
        add_span(handed_out, stream->_IO_buf_base, stream->_IO_read_ptr);
        add_span(handed_out, stream->_IO_save_base, stream->_IO_save_end);
    }
    // A later seek must read the file again, not what the caller wipes.
    forget_offset(stream);
    return taken;
}

void discard_input(std::FILE *stream) noexcept
{
    // A wide stream's characters and ungetwc's backup; its bytes stay.
    __fpurge(stream);
    stream->_IO_read_ptr = stream->_IO_read_end;
    forget_offset(stream);
}

bool holds_characters(const std::FILE *stream) noexcept
{
    return is_wide(stream);
}

namespace {

struct Swapped {
    std::FILE *stream;
    int descriptor;
};

void put_descriptor_back(void *swapped) noexcept
{
    const auto *s = static_cast<const Swapped *>(swapped);
    s->stream->_fileno = s->descriptor;
}

} // namespace

bool convert_characters_into(std::FILE *stream, int sink) noexcept
{
    Swapped swapped = {stream, stream->_fileno};
    stream->_fileno = sink;
    // Its writes to the sink are cancellation points.
    const bool flushed = run_with_cancel_cleanup(put_descriptor_back, &swapped,
                                                 [&] { return std::fflush(stream) == 0; });
    put_descriptor_back(&swapped);
    // What it counted of the sink is no offset of the stream's.
    forget_offset(stream);
    return flushed;
}

bool flush_unreachable_output(std::FILE * /*stream*/) noexcept
{
    return true;
}

std::string_view pending_output(const std::FILE *stream) noexcept
{
    return {stream->_IO_write_base,
            static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base)};
}

void forget_pending_output(std::FILE *stream) noexcept
{
    __fpurge(stream);
}

void forget_offset(std::FILE *stream) noexcept
{
    stream->_offset = -1;
}

} // namespace vq::io
