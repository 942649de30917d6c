// SPDX-License-Identifier: ISC
#include "io/descriptor_wait.h"

#include <cerrno>

#include <poll.h>

namespace vq::io {

bool wait_until_ready(int fd, short events) noexcept
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, -1);
        if (ready > 0)
            // A hang-up or an error is for the next read or write to report.
            return (entry.revents & POLLNVAL) == 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace vq::io
