// SPDX-License-Identifier: ISC
#include "web/fastcgi/socket_io.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "web/fastcgi/clock.h"

namespace vq::fcgi {

namespace {

// Waits for room until the deadline; false when it passed or fd failed.
bool wait_for_room(int fd, std::int64_t deadline) noexcept
{
    for (;;) {
        const std::int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        // Each poll is given at most 60000 ms, so the cast to int cannot overflow. When it ends
        // with nothing ready, or a signal cuts it short, the loop reads the clock again, so the
        // deadline holds however often that happens.
        const int ready = ::poll(&entry, 1, left > 60000 ? 60000 : static_cast<int>(left));
        if (ready > 0)
            return (entry.revents & (POLLERR | POLLNVAL)) == 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool send_all(int fd, const void *bytes, std::size_t count, int timeout_ms) noexcept
{
    const auto *at = static_cast<const unsigned char *>(bytes);
    std::int64_t deadline = -1;
    while (count != 0) {
        const ssize_t n = ::send(fd, at, count, MSG_NOSIGNAL);
        if (n > 0) {
            at += n;
            count -= static_cast<std::size_t>(n);
            // Progress clears the deadline, so timeout_ms bounds each stall and not the whole
            // send: with 5000, a peer that takes some bytes every 4 seconds is not dropped.
            deadline = -1;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The zero case is tested first because send sets errno only when it returns -1.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // The bound runs from the last byte the peer took.
        if (deadline < 0)
            deadline = monotonic_ms() + timeout_ms;
        if (!wait_for_room(fd, deadline))
            return false;
    }
    return true;
}

// count is written only for Bytes. size must be above zero: on a stream socket recv returns 0 for
// an empty room, which would read here as End.
Received receive_some(int fd, void *room, std::size_t size, std::size_t &count) noexcept
{
    for (;;) {
        const ssize_t n = ::recv(fd, room, size, 0);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return Received::Bytes;
        }
        if (n == 0)
            return Received::End;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::End;
    }
}

} // namespace vq::fcgi
