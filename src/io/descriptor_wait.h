/* SPDX-License-Identifier: ISC */
// Waiting for a descriptor that said "try again": a non-blocking stdin or
// stdout is the program's or the server's choice, and the library must
// neither fail on it nor spin.
#pragma once

namespace vq::io {

// Blocks until fd is ready for events (POLLIN or POLLOUT) or reports a
// hang-up or an error, whatever signals arrive meanwhile. False when fd
// cannot be waited on at all.
bool wait_until_ready(int fd, short events) noexcept;

} // namespace vq::io
