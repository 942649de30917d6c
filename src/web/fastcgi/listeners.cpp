// SPDX-License-Identifier: ISC
#include "web/fastcgi/listeners.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "web/ascii_text.h"

namespace vq::fcgi {

namespace {

// systemd's first passed descriptor.
constexpr int kFirstPassed = 3;
// Floor for the descriptors this code makes itself: new_socket() and adopt_inherited() duplicate
// anything lower up to here, so that a listener does not sit on fd 0, 1 or 2, where the standard
// streams belong.
constexpr int kFirstFree = 3;

// Asks the kernel through SO_ACCEPTCONN. A closed descriptor, a pipe or a file makes getsockopt()
// fail, and a connected socket reports 0, so only a socket on which listen() was called passes.
// adopt_inherited() relies on this to tell a listener on fd 0 from the ordinary input of a CGI
// program.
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
    // The flags are read first so that the others survive F_SETFL. O_NONBLOCK belongs to the open
    // socket and so reaches every process that shares it, while FD_CLOEXEC marks this descriptor
    // alone.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// On false the descriptor is neither stored nor closed and stays the caller's to release; on true
// it belongs to listeners until close_listeners().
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
    // socket() returns the lowest free number: in a process started with fd 0 closed it gives 0,
    // which is duplicated to 3 or above before the original is closed. If the duplication fails,
    // the original is closed all the same and -1 is returned.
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
    // lstat() does not follow a symbolic link, so only a path that is itself a socket can be
    // judged stale and then unlinked by listen_unix(); a regular file or a link stays where it is.
    struct stat status {};
    if (::lstat(address.sun_path, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    const int probe = new_socket(AF_UNIX);
    if (probe < 0)
        return false;
    // errno is tested right after connect(), before close() can change it. Only a refused
    // connection counts as stale: success means a live server, and another error, such as a lack
    // of permission, proves nothing.
    const bool refused =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

// Binds first and looks for a stale file only when the address is in use, then tries once more. A
// path held by a live server therefore ends in Failed with its file untouched.
ListenResult listen_unix(std::string_view path, Listeners &listeners) noexcept
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the terminating NUL needs a byte: with
    // 108 bytes, 107 is the longest path taken. The zeroed address supplies that NUL.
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
        // close() and unlink() may overwrite errno, so the cause is kept for the caller. The file
        // is removed only when this call bound it; otherwise it belongs to someone else.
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

// A numeric address, "localhost", or empty for every address; names are
// not looked up, so a program linked statically needs no resolver.
bool parse_host(std::string_view host, std::uint16_t port, sockaddr_storage &address,
                socklen_t &length) noexcept
{
    // inet_pton() needs a terminated string, which a view does not promise. The zeroed buffer ends
    // the copy, and a host of 46 characters or more, too long for any numeric address, is refused
    // before it.
    char text[INET6_ADDRSTRLEN] = {};
    if (host.size() >= sizeof text)
        return false;
    std::memcpy(text, host.data(), host.size());
    if (host.empty() || host == "localhost") {
        auto &v4 = reinterpret_cast<sockaddr_in &>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(host.empty() ? INADDR_ANY : INADDR_LOOPBACK);
        length = sizeof v4;
        return true;
    }
    auto &v4 = reinterpret_cast<sockaddr_in &>(address);
    if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
        return true;
    }
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(address);
    if (::inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
        return true;
    }
    return false;
}

ListenResult listen_tcp(std::string_view host_port, Listeners &listeners) noexcept
{
    // The last colon separates the port, since an IPv6 address holds colons of its own:
    // "[::1]:9000" splits into "[::1]" and "9000", and the brackets are then taken off. ":9000"
    // leaves an empty host, while "9000" alone is a BadAddress.
    const std::size_t colon = host_port.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == host_port.size())
        return ListenResult::BadAddress;
    std::string_view host = head(host_port, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = slice(host, 1, host.size() - 1);
    std::uint64_t port = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!parse_decimal(tail(host_port, colon + 1), 65535, port) ||
        !parse_host(host, static_cast<std::uint16_t>(port), address, length))
        return ListenResult::BadAddress;
    const int fd = new_socket(address.ss_family);
    if (fd < 0)
        return ListenResult::Failed;
    // Lets a restarted program bind at once while connections of its predecessor still linger in
    // TIME_WAIT. The result is ignored, because bind() reports any conflict that matters.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 || !add(listeners, fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return ListenResult::Failed;
    }
    return ListenResult::Ok;
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept
{
    return head(text, prefix.size()) == prefix;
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
    // The variables may have been inherited from a parent they were meant for, so a different
    // process ID means that no descriptor here was passed to this process. They are then left in
    // place.
    if (*end != '\0' || owner != static_cast<long>(::getpid()))
        return 0;
    const long count = std::strtol(fds, &end, 10);
    if (*end != '\0' || count <= 0)
        return 0;
    std::size_t added = 0;
    // Descriptors that do not listen are skipped without ending the search, and the search stops
    // once the table is full. With LISTEN_FDS=2, fds 3 and 4 are tried.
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

// Prefixes are tested in turn, and text that matches none is taken as HOST:PORT. A relative socket
// path therefore needs "unix:" in front.
ListenResult listen_on(const char *address, Listeners &listeners) noexcept
{
    if (address == nullptr)
        return ListenResult::BadAddress;
    const std::string_view text{address};
    if (starts_with(text, "unix:"))
        return listen_unix(tail(text, 5), listeners);
    if (starts_with(text, "/"))
        return listen_unix(text, listeners);
    if (starts_with(text, "tcp:"))
        return listen_tcp(tail(text, 4), listeners);
    return listen_tcp(text, listeners);
}

std::size_t adopt_inherited(Listeners &listeners) noexcept
{
    const std::size_t passed = adopt_passed(listeners);
    if (passed != 0 || !listening(STDIN_FILENO))
        return passed;
    // This duplicates the listener and leaves fd 0 itself open on the same socket; only the copy
    // is stored, and later closed, through listeners.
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
    // Clearing the count and the path makes a second call do nothing, so descriptor numbers reused
    // in the meantime are not closed by mistake.
    listeners.count = 0;
    if (listeners.unix_path[0] != '\0')
        ::unlink(listeners.unix_path);
    listeners.unix_path[0] = '\0';
}

} // namespace vq::fcgi
