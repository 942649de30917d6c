// SPDX-License-Identifier: ISC
// The library's output to fd 1 bypasses stdio's buffer: stdio throws away
// what a non-blocking descriptor refuses and reports it nowhere, and its
// buffer would keep a copy of every response byte, request text included.
// What the program itself left in that buffer goes out here too, first.
// A program that made stdout another stream gets the bytes through it.
#include "io/stdout_write.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include "io/cancel_cleanup.h"
#include "io/descriptor_wait.h"
#include "io/stdio_access.h"
#include "util/wipe.h"

namespace vq::io {
namespace {

// The call's pieces and the program's own pending bytes.
constexpr std::size_t kMaxPieces = kMaxWritePieces + 1;

struct IoVector {
    iovec pieces[kMaxPieces];
    std::size_t used = 0;

    void add(std::string_view piece) noexcept
    {
        if (!piece.empty())
            pieces[used++] = {const_cast<char *>(piece.data()), piece.size()};
    }
};

// Moves past the done bytes that writev has taken; returns the first piece
// with bytes left.
iovec *skip_written(iovec *piece, const iovec *end, std::size_t done) noexcept
{
    for (; piece != end && done >= piece->iov_len; ++piece)
        done -= piece->iov_len;
    if (piece != end) {
        piece->iov_base = static_cast<char *>(piece->iov_base) + done;
        piece->iov_len -= done;
    }
    return piece;
}

bool write_all(int fd, IoVector &vector) noexcept
{
    iovec *piece = vector.pieces;
    const iovec *const end = vector.pieces + vector.used;
    while (piece != end) {
        const ssize_t n = ::writev(fd, piece, static_cast<int>(end - piece));
        if (n > 0) {
            piece = skip_written(piece, end, static_cast<std::size_t>(n));
            continue;
        }
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (full && wait_until_ready(fd, POLLOUT))
            continue;
        // Nothing taken and nothing to wait for (writev returning 0 would
        // only repeat itself), or a real error.
        return false;
    }
    return true;
}

// fd 1's own stream: the call's bytes, after the program's pending ones,
// written to the descriptor by the loop that waits.
bool write_descriptor_stream(std::FILE *stream, const std::string_view *pieces,
                             std::size_t count) noexcept
{
    if (!flush_unreachable_output(stream))
        return false;
    // In the same writev as the call's own bytes: fflush would throw away
    // whatever a full non-blocking descriptor refuses, where this loop
    // waits for it.
    const std::string_view pending = pending_output(stream);
    IoVector vector;
    vector.add(pending);
    for (std::size_t i = 0; i < count; ++i)
        vector.add(pieces[i]);
    const bool written = write_all(STDOUT_FILENO, vector);
    // Handed over, or lost as a failing fflush loses them: either way stdio
    // must not write them again.
    if (!pending.empty())
        forget_pending_output(stream);
    forget_offset(stream);
    return written;
}

// The memory file a wide stream's characters are converted into.
void close_file(void *file) noexcept
{
    int &descriptor = *static_cast<int *>(file);
    if (descriptor >= 0)
        ::close(std::exchange(descriptor, -1));
}

// Copies the file, from its start, to fd by the loop that waits.
bool copy_file(int file, int fd) noexcept
{
    char chunk[4096];
    bool copied = true;
    for (off_t at = 0; copied;) {
        const ssize_t n = ::pread(file, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        IoVector vector;
        vector.add({chunk, static_cast<std::size_t>(n)});
        copied = write_all(fd, vector);
        at += n;
    }
    // The program's text, which may hold request bytes.
    wipe(chunk, sizeof chunk);
    return copied;
}

// A wide fd 1 stream, or any with pending bytes on musl. Only stdio can
// convert or reach what it holds, and its own flush to a full or
// interrupted descriptor loses some of it or writes some twice (a partial
// write is forgotten, the characters behind it converted again). So stdio
// writes the bytes into a memory file, from
// which they go to the descriptor first, then the call's bytes, by the
// loop that waits. A conversion that failed is not followed by the call's
// bytes.
bool write_characters_first(std::FILE *stream, const std::string_view *pieces,
                            std::size_t count) noexcept
{
    int file = -1;
    const bool written = run_with_cancel_cleanup(close_file, &file, [&] {
        file = ::memfd_create("velquarin-wide-stdout", MFD_CLOEXEC);
        // Given fd 1 itself, fd 1 was closed: nothing can be written there,
        // and the copy would read back what it writes, for ever.
        if (file < 0 || file == STDOUT_FILENO)
            return false;
        const bool converted = convert_characters_into(stream, file);
        if (!copy_file(file, STDOUT_FILENO) || !converted)
            return false;
        IoVector vector;
        for (std::size_t i = 0; i < count; ++i)
            vector.add(pieces[i]);
        return write_all(STDOUT_FILENO, vector);
    });
    close_file(&file);
    forget_offset(stream);
    return written;
}

// Any other stream the program made stdout (a memory stream, a file, a
// stream on another descriptor) gets the bytes through stdio, after its
// own pending text, and says by its flush whether they arrived.
bool write_other_stream(std::FILE *stream, const std::string_view *pieces,
                        std::size_t count) noexcept
{
    bool taken = true;
    for (std::size_t i = 0; i < count && taken; ++i) {
        if (!pieces[i].empty())
            taken = std::fwrite(pieces[i].data(), 1, pieces[i].size(), stream) == pieces[i].size();
    }
    // Flushed whatever it took, as every call flushes.
    const bool flushed = std::fflush(stream) == 0;
    return taken && flushed;
}

bool write_stream(std::FILE *stream, const std::string_view *pieces, std::size_t count) noexcept
{
    if (descriptor_of(stream) != STDOUT_FILENO)
        return write_other_stream(stream, pieces, count);
    if (holds_characters(stream))
        return write_characters_first(stream, pieces, count);
    return write_descriptor_stream(stream, pieces, count);
}

} // namespace

bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept
{
    if (count > kMaxWritePieces)
        return false;
    std::FILE *const stream = stdout;
    return with_stream_locked(stream, [&] { return write_stream(stream, pieces, count); });
}

} // namespace vq::io
