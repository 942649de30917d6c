// SPDX-License-Identifier: ISC
// The library's output to fd 1 bypasses stdio's buffer: stdio throws away
// what a non-blocking descriptor refuses and reports it nowhere, and its
// buffer would keep a copy of every response byte, request text included.
// What the program itself left in that buffer goes out here too, first.
// A program that made stdout another stream gets the bytes through it.
#include "response/stdout_write.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <cwchar>

#include <poll.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include "util/cancel_cleanup.h"
#include "util/descriptor_wait.h"
#include "util/wipe.h"

namespace vq {
namespace {

// The call's pieces and the program's own pending bytes.
constexpr std::size_t kMaxPieces = kMaxWritePieces + 1;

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

bool write_all(int fd, iovec *piece, const iovec *end) noexcept
{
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

#if defined(__GLIBC__)
// The bytes the program left in a byte stream's buffer.
std::string_view program_output(const FILE *stream) noexcept
{
    return {stream->_IO_write_base,
            static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base)};
}

// After bytes went to the stream's descriptor without stdio, the file
// offset stdio may keep (from an fseek, say) is stale: forgotten, ftell
// asks the descriptor.
void forget_offset(FILE *stream) noexcept
{
    stream->_offset = -1;
}

// Converts what a wide stream holds with the stream's own conversion, and
// has stdio write the bytes to sink instead of the stream's descriptor.
bool flush_wide_into(FILE *stream, int sink) noexcept
{
    const int descriptor = stream->_fileno;
    stream->_fileno = sink;
    const bool flushed = std::fflush(stream) == 0;
    stream->_fileno = descriptor;
    return flushed;
}
#else
#error "writing in order with stdio needs to know what stdout has buffered on this C library"
#endif

void add_piece(iovec *vector, std::size_t &used, std::string_view piece) noexcept
{
    if (!piece.empty())
        vector[used++] = {const_cast<char *>(piece.data()), piece.size()};
}

// fd 1's own stream: the call's bytes, after the program's pending ones,
// written to the descriptor by the loop that waits.
bool write_descriptor_stream(std::FILE *stream, const std::string_view *pieces,
                             std::size_t count) noexcept
{
    // In the same writev as the call's own bytes: fflush would throw away
    // whatever a full non-blocking descriptor refuses, where this loop
    // waits for it.
    const std::string_view pending = program_output(stream);
    if (pending.empty() && std::fflush(stream) != 0)
        return false;
    iovec vector[kMaxPieces];
    std::size_t used = 0;
    add_piece(vector, used, pending);
    for (std::size_t i = 0; i < count; ++i)
        add_piece(vector, used, pieces[i]);
    const bool written = write_all(STDOUT_FILENO, vector, vector + used);
    // Handed over, or lost as a failing fflush loses them: either way stdio
    // must not write them again.
    if (!pending.empty())
        __fpurge(stream);
    forget_offset(stream);
    return written;
}

// The characters a wide stream held, as bytes; released with wipe_and_free.
struct ConvertedText {
    char *bytes = nullptr;
    std::size_t length = 0;
};

void release_converted(void *text) noexcept
{
    auto *converted = static_cast<ConvertedText *>(text);
    wipe_and_free(std::exchange(converted->bytes, nullptr), converted->length);
}

// Only stdio can convert what a wide stream holds, and its own flush to a
// full or interrupted descriptor loses some of it or writes some twice (a
// partial write is forgotten, the characters behind it converted again).
// So stdio writes the bytes into a memory file, and they go to the
// descriptor from there. False when stdio failed or the file could not be
// made; the bytes converted until then are in out either way.
bool convert_wide_output(std::FILE *stream, ConvertedText &out) noexcept
{
    // Nothing here waits, and a cancellation meanwhile would leave the
    // stream writing to the file.
    int cancel_state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    bool done = false;
    const int sink = ::memfd_create("velquarin-wide-stdout", MFD_CLOEXEC);
    if (sink >= 0) {
        done = flush_wide_into(stream, sink);
        const off_t size = ::lseek(sink, 0, SEEK_CUR);
        if (size > 0) {
            out.length = static_cast<std::size_t>(size);
            out.bytes = static_cast<char *>(std::malloc(out.length));
            const bool read = out.bytes != nullptr &&
                              ::pread(sink, out.bytes, out.length, 0) == static_cast<ssize_t>(size);
            if (!read) {
                release_converted(&out);
                out.length = 0;
                done = false;
            }
        }
        ::close(sink);
    }
    pthread_setcancelstate(cancel_state, nullptr);
    return done;
}

// A wide fd 1 stream: its characters converted first, then the call's
// bytes, in one writev by the loop that waits.
bool write_wide_stream(std::FILE *stream, const std::string_view *pieces,
                       std::size_t count) noexcept
{
    ConvertedText converted;
    const bool complete = convert_wide_output(stream, converted);
    iovec vector[kMaxPieces];
    std::size_t used = 0;
    add_piece(vector, used, {converted.bytes, converted.length});
    // A conversion that failed is not followed by the call's bytes.
    for (std::size_t i = 0; complete && i < count; ++i)
        add_piece(vector, used, pieces[i]);
    const bool written = run_with_cancel_cleanup(release_converted, &converted, [&] {
        return write_all(STDOUT_FILENO, vector, vector + used);
    });
    // Neither what stdio counted of the memory file nor the stream's own
    // count tells the descriptor's offset now.
    forget_offset(stream);
    release_converted(&converted);
    return complete && written;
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
    if (::fileno(stream) != STDOUT_FILENO)
        return write_other_stream(stream, pieces, count);
    if (std::fwide(stream, 0) > 0)
        return write_wide_stream(stream, pieces, count);
    return write_descriptor_stream(stream, pieces, count);
}

// stdout's lock is held meanwhile, so the program's own stdio output and
// other threads' calls stay in order around it.
bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept
{
    if (count + 1 > kMaxPieces)
        return false;
    std::FILE *const stream = stdout;
    return with_stream_locked(stream, [&] { return write_stream(stream, pieces, count); });
}

} // namespace

int print_pieces(const std::string_view *pieces, std::size_t count) noexcept
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Pieces may repeat one long string: the sum must not wrap.
        if (pieces[i].size() > std::size_t{INT_MAX} - total)
            return -1;
        total += pieces[i].size();
    }
    return write_stdout(pieces, count) ? static_cast<int>(total) : -1;
}

} // namespace vq
