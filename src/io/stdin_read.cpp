// SPDX-License-Identifier: ISC
// Reading the body from fd 0 with read(2): stdio would copy it through a
// buffer that nothing wipes and read ahead past CONTENT_LENGTH, and it
// reports an interrupted or non-blocking read as an error.
#include "io/stdin_read.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

#include "io/cancel_cleanup.h"
#include "io/descriptor_wait.h"
#include "io/stdio_access.h"
#include "util/wipe.h"

namespace vq::io {
namespace {

// Reads that bring nothing: at the end of a pipe or file every further
// read says so again at once, while a terminal may go on after an
// end-of-file key. Reads that bring bytes never count, so a slow client
// is not failed; one that stops sending is bounded by the server's timeout.
constexpr int kMaxEmptyReads = 5;

void wipe_spans(const StreamSpans &spans) noexcept
{
    for (std::size_t i = 0; i < spans.count; ++i)
        wipe(spans.spans[i].begin, spans.spans[i].length);
}

// Bytes the program already pulled into stdin's buffer come first; stdio
// keeps no copy of them.
std::size_t take_program_input(std::FILE *stream, char *buffer, std::size_t length) noexcept
{
    StreamSpans handed_out;
    const std::size_t taken = take_buffered_input(stream, buffer, length, handed_out);
    wipe_spans(handed_out);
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
    std::FILE *const stream = stdin;
    // Held throughout, so no other thread's stdio reads land in between.
    with_stream_locked(stream, [&] {
        // A wide stream holds characters, not the bytes they came from, so
        // the body cannot be taken exactly: it is refused, and what the
        // stream held of it wiped.
        if (is_wide(stream)) {
            wipe_spans(stream_memory(stream));
            discard_input(stream);
            return 0;
        }
        arrived = take_program_input(stream, buffer, length);
        if (arrived < length)
            read_descriptor(STDIN_FILENO, buffer, length, arrived);
        return 0;
    });
}

} // namespace vq::io
