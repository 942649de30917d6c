// SPDX-License-Identifier: ISC
// Reading the body from fd 0 with read(2): stdio would copy it through a
// buffer that nothing wipes and read ahead past CONTENT_LENGTH, and it
// reports an interrupted or non-blocking read as an error.
#include "request/stdin_body.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <poll.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "util/cancel_cleanup.h"
#include "util/descriptor_wait.h"
#include "util/wipe.h"

namespace vq {
namespace {

// Reads that bring nothing: at the end of a pipe or file every further
// read says so again at once, while a terminal may go on after an
// end-of-file key. Reads that bring bytes never count, so a slow client
// is not failed; one that stops sending is bounded by the server's timeout.
constexpr int kMaxEmptyReads = 5;

#if defined(__GLIBC__)
// glibc's flag for a stream whose get area is ungetc's backup buffer; the
// main get area then waits in the save pointers.
constexpr int kInBackup = 0x0100;

bool in_backup(const FILE *stream) noexcept
{
    return (stream->_flags & kInBackup) != 0;
}

std::size_t buffered_input(const FILE *stream) noexcept
{
    auto unread = static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
    if (in_backup(stream))
        unread += static_cast<std::size_t>(stream->_IO_save_end - stream->_IO_save_base);
    return unread;
}

void wipe_span(char *begin, const char *end) noexcept
{
    if (begin != nullptr && end > begin)
        wipe(begin, static_cast<std::size_t>(end - begin));
}

// Zeroes what the stream has handed out, which still sits behind its read
// position, and makes it forget which file offsets its buffer held, so a
// later seek reads the file again instead of the zeros.
void forget_taken_input(FILE *stream) noexcept
{
    if (in_backup(stream)) {
        wipe_span(stream->_IO_read_base, stream->_IO_read_ptr);
    } else {
        wipe_span(stream->_IO_buf_base, stream->_IO_read_ptr);
        wipe_span(stream->_IO_save_base, stream->_IO_save_end);
    }
    stream->_offset = -1;
}

// glibc's struct _IO_wide_data, a wide stream's characters, which
// <stdio.h> only declares, begins with eleven wchar_t pointers in this
// order and then the conversion's state (libio/libioP.h, the same since
// glibc 2.2). Read and written as bytes, so that no object is accessed as
// a type it does not have.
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
// The state of a character half converted, and the one before it.
constexpr std::size_t kWideStatesOffset = kWidePointers * sizeof(wchar_t *);
constexpr std::size_t kWideStatesSize = 2 * sizeof(std::mbstate_t);

void wipe_wide_span(wchar_t *begin, const wchar_t *end) noexcept
{
    if (begin != nullptr && end > begin)
        wipe(begin, static_cast<std::size_t>(end - begin) * sizeof(wchar_t));
}

// Wipes and forgets all a wide stream holds: its characters, those of
// ungetwc's backup buffer, the bytes they were converted from and a
// character half converted.
void discard_wide_input(FILE *stream) noexcept
{
    wchar_t *wide[kWidePointers];
    std::memcpy(wide, stream->_wide_data, sizeof wide);
    wipe_wide_span(wide[kWideBufBase], wide[kWideBufEnd]);
    // In the backup buffer, the read pointers are the backup's and the
    // save pointers the main buffer's; else the other way round.
    wipe_wide_span(wide[kWideReadBase], wide[kWideReadEnd]);
    wipe_wide_span(wide[kWideSaveBase], wide[kWideSaveEnd]);
    wipe_span(stream->_IO_buf_base, stream->_IO_buf_end);
    wipe_span(stream->_IO_save_base, stream->_IO_save_end);
    __fpurge(stream);
    stream->_IO_read_ptr = stream->_IO_read_end;
    wipe(reinterpret_cast<char *>(stream->_wide_data) + kWideStatesOffset, kWideStatesSize);
    stream->_offset = -1;
}
#else
#error "reading the body exactly needs to know how much stdin has buffered on this C library"
#endif

// Bytes the program already pulled into stdin's buffer come first; asking
// for no more than are there makes fread copy them without a read(2).
std::size_t take_buffered_input(FILE *stream, char *buffer, std::size_t length) noexcept
{
    const std::size_t take = std::min(buffered_input(stream), length);
    if (take == 0)
        return 0;
    const std::size_t taken = std::fread(buffer, 1, take, stream);
    forget_taken_input(stream);
    return taken;
}

// Counts into got as the bytes come, so that a cancelled thread's cleanup
// knows what to wipe.
void read_descriptor(int fd, char *buffer, std::size_t length, std::size_t &got) noexcept
{
    int empty_reads = 0;
    while (got < length && empty_reads < kMaxEmptyReads) {
        const std::size_t want = std::min<std::size_t>(length - got, SSIZE_MAX);
        const ssize_t n = ::read(fd, buffer + got, want);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0)
            ++empty_reads;
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_until_ready(fd, POLLIN))
                break;
        } else if (errno != EINTR) {
            break;
        }
    }
}

} // namespace

void read_stdin_body(char *buffer, std::size_t length, std::size_t &arrived) noexcept
{
    // Held throughout, so no other thread's stdio reads land in between.
    with_stream_locked(stdin, [&] {
        // A wide stream holds characters, not the bytes they came from, so
        // the body cannot be taken exactly: it is refused, and what the
        // stream held of it wiped.
        if (std::fwide(stdin, 0) > 0) {
            discard_wide_input(stdin);
            return 0;
        }
        arrived = take_buffered_input(stdin, buffer, length);
        if (arrived < length)
            read_descriptor(STDIN_FILENO, buffer, length, arrived);
        return 0;
    });
}

} // namespace vq
