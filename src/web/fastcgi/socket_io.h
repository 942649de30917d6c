/* SPDX-License-Identifier: ISC */
// Bytes to and from a peer's non-blocking socket, with a bound on how long
// a peer that stopped reading may hold the one process up.
#pragma once

#include <cstddef>

namespace vq::fcgi {

// Sends all of count bytes, waiting up to timeout_ms for room each time
// the socket is full, through signals. No SIGPIPE for a peer that left.
// False when the peer left, failed or stayed full too long.
bool send_all(int fd, const void *bytes, std::size_t count, int timeout_ms) noexcept;

enum class Received { Bytes, Nothing, End };

// One read into room: Bytes (count set), Nothing for now, or End (the
// peer closed or failed).
Received receive_some(int fd, void *room, std::size_t size, std::size_t &count) noexcept;

} // namespace vq::fcgi
