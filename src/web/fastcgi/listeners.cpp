// SPDX-License-Identifier: ISC
#include "web/fastcgi/listeners.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vq::fcgi {

namespace {

// systemd's first passed descriptor.
constexpr int kFirstPassed = 3;
constexpr int kFirstFree = 3;

bool listening(int fd) noexcept
{
    int accepting = 0;
    socklen_t length = sizeof accepting;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting != 0;
}

// Connections are taken until none is left; a listener shared with
// sibling processes must not block when one of them took it first.
bool prepare(int fd) noexcept
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

bool add(Listeners &listeners, int fd) noexcept
{
    if (listeners.count == kMaxListeners || !prepare(fd))
        return false;
    listeners.fds[listeners.count++] = fd;
    return true;
}

// A new socket above the standard descriptors, which may be closed.
int new_socket(int family) noexcept
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || fd >= kFirstFree)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
    ::close(fd);
    return moved;
}

// A socket file nobody answers on is what a process that ended left.
bool stale_socket_file(const sockaddr_un &address) noexcept
{
    struct stat status {};
    if (::lstat(address.sun_path, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    const int probe = new_socket(AF_UNIX);
    if (probe < 0)
        return false;
    const bool refused =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

ListenResult listen_unix(std::string_view path, Listeners &listeners) noexcept
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path ||
        path.find('\0') != std::string_view::npos)
        return ListenResult::BadAddress;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = new_socket(AF_UNIX);
    if (fd < 0)
        return ListenResult::Failed;
    const auto *raw = reinterpret_cast<const sockaddr *>(&address);
    bool bound = ::bind(fd, raw, sizeof address) == 0;
    if (!bound && errno == EADDRINUSE && stale_socket_file(address)) {
        ::unlink(address.sun_path);
        bound = ::bind(fd, raw, sizeof address) == 0;
    }
    if (!bound || ::listen(fd, SOMAXCONN) != 0 || !add(listeners, fd)) {
        const int error = errno;
        ::close(fd);
        if (bound)
            ::unlink(address.sun_path);
        errno = error;
        return ListenResult::Failed;
    }
    if (listeners.unix_path[0] == '\0')
        std::memcpy(listeners.unix_path, address.sun_path, sizeof address.sun_path);
    return ListenResult::Ok;
}

ListenResult listen_tcp(std::string_view host_port, Listeners &listeners) noexcept
{
    const std::size_t colon = host_port.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == host_port.size())
        return ListenResult::BadAddress;
    std::string_view host = host_port.substr(0, colon);
    const std::string_view port = host_port.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    char host_text[256] = {};
    char port_text[8] = {};
    if (host.size() >= sizeof host_text || port.size() >= sizeof port_text ||
        port.find_first_not_of("0123456789") != std::string_view::npos)
        return ListenResult::BadAddress;
    std::memcpy(host_text, host.data(), host.size());
    std::memcpy(port_text, port.data(), port.size());

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host_text, port_text, &hints, &found) != 0)
        return ListenResult::BadAddress;
    ListenResult result = ListenResult::Failed;
    for (const addrinfo *at = found; at != nullptr && result != ListenResult::Ok;
         at = at->ai_next) {
        const int fd = new_socket(at->ai_family);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
            add(listeners, fd)) {
            result = ListenResult::Ok;
        } else {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    ::freeaddrinfo(found);
    return result;
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept
{
    return text.substr(0, prefix.size()) == prefix;
}

// LISTEN_FDS counts the sockets from fd 3 on, for the process LISTEN_PID.
std::size_t adopt_passed(Listeners &listeners) noexcept
{
    const char *pid = std::getenv("LISTEN_PID");
    const char *fds = std::getenv("LISTEN_FDS");
    if (pid == nullptr || fds == nullptr)
        return 0;
    char *end = nullptr;
    const long owner = std::strtol(pid, &end, 10);
    if (*end != '\0' || owner != static_cast<long>(::getpid()))
        return 0;
    const long count = std::strtol(fds, &end, 10);
    if (*end != '\0' || count <= 0)
        return 0;
    std::size_t added = 0;
    for (long i = 0; i < count && listeners.count < kMaxListeners; ++i) {
        const int fd = kFirstPassed + static_cast<int>(i);
        if (listening(fd) && add(listeners, fd))
            ++added;
    }
    // As sd_listen_fds() does: children must not take them for their own.
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return added;
}

} // namespace

ListenResult listen_on(const char *address, Listeners &listeners) noexcept
{
    if (address == nullptr)
        return ListenResult::BadAddress;
    const std::string_view text{address};
    if (starts_with(text, "unix:"))
        return listen_unix(text.substr(5), listeners);
    if (starts_with(text, "/"))
        return listen_unix(text, listeners);
    if (starts_with(text, "tcp:"))
        return listen_tcp(text.substr(4), listeners);
    return listen_tcp(text, listeners);
}

std::size_t adopt_inherited(Listeners &listeners) noexcept
{
    const std::size_t passed = adopt_passed(listeners);
    if (passed != 0 || !listening(STDIN_FILENO))
        return passed;
    const int moved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, kFirstFree);
    if (moved < 0)
        return 0;
    if (!add(listeners, moved)) {
        ::close(moved);
        return 0;
    }
    return 1;
}

void close_listeners(Listeners &listeners) noexcept
{
    for (std::size_t i = 0; i < listeners.count; ++i)
        ::close(listeners.fds[i]);
    listeners.count = 0;
    if (listeners.unix_path[0] != '\0')
        ::unlink(listeners.unix_path);
    listeners.unix_path[0] = '\0';
}

} // namespace vq::fcgi
