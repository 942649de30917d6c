// The library's output bypasses stdio's buffer: stdio throws away what a
// non-blocking descriptor refuses and reports it nowhere, and its buffer
// would keep a copy of every response byte, request text included. What
// the program itself left in that buffer is written here too, first.
#include "response/stdout_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <poll.h>
#include <stdio_ext.h>
#include <sys/uio.h>
#include <unistd.h>

#include "util/descriptor_wait.h"

namespace velquarin {
namespace {

constexpr std::size_t kMaxPieces = 4;

// Drops the first done bytes from the pieces, which writev has taken.
std::size_t skip_written(iovec *pieces, std::size_t count, std::size_t done) noexcept
{
    std::size_t first = 0;
    while (first < count && done >= pieces[first].iov_len)
        done -= pieces[first++].iov_len;
    if (first < count) {
        pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + done;
        pieces[first].iov_len -= done;
    }
    std::copy(pieces + first, pieces + count, pieces);
    return count - first;
}

bool write_all(int fd, iovec *pieces, std::size_t count) noexcept
{
    while (count != 0) {
        const ssize_t n = ::writev(fd, pieces, static_cast<int>(count));
        if (n > 0)
            count = skip_written(pieces, count, static_cast<std::size_t>(n));
        else if (n == 0)
            return false; // nothing taken and no error to wait on: give up, never spin
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_until_ready(fd, POLLOUT))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The bytes the program left in a byte stream's buffer. A wide stream's
// pending text is characters that only stdio can convert: none here.
std::string_view buffered_output(FILE *stream) noexcept
{
#if defined(__GLIBC__)
    if (stream->_mode > 0)
        return {};
    return {stream->_IO_write_base,
            static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base)};
#else
    (void)stream;
    return {};
#endif
}

void add_piece(iovec *vector, std::size_t &used, std::string_view piece) noexcept
{
    if (!piece.empty())
        vector[used++] = {const_cast<char *>(piece.data()), piece.size()};
}

} // namespace

bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept
{
    if (count > kMaxPieces)
        return false;
    // Held throughout, so that the program's own stdio output and other
    // threads' calls stay in order around this call's bytes.
    flockfile(stdout);
    const int fd = fileno(stdout);
    // What the program left in stdout's buffer goes first, in the same
    // writev: fflush would throw away whatever a full non-blocking
    // descriptor refuses, where this loop waits for it.
    const std::string_view own = buffered_output(stdout);
    iovec vector[kMaxPieces + 1];
    std::size_t used = 0;
    add_piece(vector, used, own);
    for (std::size_t i = 0; i < count; ++i)
        add_piece(vector, used, pieces[i]);
    bool written = fd >= 0 && (!own.empty() || std::fflush(stdout) == 0);
    written = written && write_all(fd, vector, used);
    // Handed over, or lost as a failing fflush loses them: either way
    // stdio must not write them again.
    if (!own.empty())
        __fpurge(stdout);
    funlockfile(stdout);
    return written;
}

} // namespace velquarin
