// The library's output bypasses stdio's buffer: stdio throws away what a
// non-blocking descriptor refuses and reports it nowhere, and its buffer
// would keep a copy of every response byte, request text included.
#include "response/stdout_write.h"

#include <algorithm>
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
    const int fd = fileno(stdout);
    const bool written = std::fflush(stdout) == 0 && fd >= 0 && write_all(fd, vector, used);
    funlockfile(stdout);
    return written;
}

} // namespace velquarin
