// The library's output bypasses stdio's buffer: stdio throws away what a
// non-blocking descriptor refuses and reports it nowhere, and its buffer
// would keep a copy of every response byte, request text included.
#include "response/stdout_write.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "util/descriptor_wait.h"

namespace velquarin {
namespace {

constexpr std::size_t kMaxPieces = 4;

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
        if (n > 0)
            piece = skip_written(piece, end, static_cast<std::size_t>(n));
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

} // namespace

bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept
{
    if (count > kMaxPieces)
        return false;
    iovec vector[kMaxPieces];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!pieces[i].empty())
            vector[used++] = {const_cast<char *>(pieces[i].data()), pieces[i].size()};
    }
    // Held throughout, so that the program's own stdio output and other
    // threads' calls stay in order around this call's bytes.
    flockfile(stdout);
    const bool written =
        std::fflush(stdout) == 0 && write_all(STDOUT_FILENO, vector, vector + used);
    funlockfile(stdout);
    return written;
}

} // namespace velquarin
