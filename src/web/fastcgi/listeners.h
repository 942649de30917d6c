/* SPDX-License-Identifier: ISC */
// Where FastCGI connections come from: a socket the program binds to an
// address it was given, sockets handed over by systemd's socket activation
// (LISTEN_FDS), or a listening socket on fd 0 (spawn-fcgi, lighttpd's
// bin-path). None found means the program runs under CGI.
#pragma once

#include <cstddef>

namespace vq::fcgi {

constexpr std::size_t kMaxListeners = 8;
constexpr std::size_t kMaxUnixPath = 108;

struct Listeners {
    int fds[kMaxListeners] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::size_t count = 0;
    // The socket file bound here, removed at the end; empty if none.
    char unix_path[kMaxUnixPath] = {};
};

enum class ListenResult { Ok, BadAddress, Failed };

// Binds and listens on "unix:PATH", an absolute PATH, "tcp:HOST:PORT" or
// "HOST:PORT" (HOST may be "[v6]"), adding the socket to listeners.
ListenResult listen_on(const char *address, Listeners &listeners) noexcept;

// Adds the sockets systemd passed for this process, or else a listening
// socket on fd 0, moved above fd 2. Returns how many were added.
std::size_t adopt_inherited(Listeners &listeners) noexcept;

// Closes them and removes the socket file listen_on() made.
void close_listeners(Listeners &listeners) noexcept;

} // namespace vq::fcgi
