// SPDX-License-Identifier: ISC
#include "support/descriptors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

[[noreturn]] void setup_failed(const char *what)
{
    // Saved first, since building the string may change errno.
    const int error = errno;
    const std::string line =
        std::string("descriptor setup failed: ") + what + ": " + std::strerror(error) + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    // _exit skips the atexit handlers and stdio buffers that a forked child inherits.
    _exit(10);
}

void move_to(int fd, int target)
{
    // Without this return, the close below would close the target itself.
    if (fd == target)
        return;
    if (::dup2(fd, target) != target)
        setup_failed("dup2");
    ::close(fd);
}

struct Pty {
    int master;
    int slave;
};

// O_NOCTTY on both sides: the test's terminal must not become ours. The
// slave's mode is the default one as set_mode changes it.
Pty open_pty(void (*set_mode)(termios &))
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        setup_failed("posix_openpt");
    const char *name = ::ptsname(master);
    const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0)
        setup_failed("open the pty's slave");
    termios mode = {};
    if (::tcgetattr(slave, &mode) != 0)
        setup_failed("tcgetattr");
    set_mode(mode);
    if (::tcsetattr(slave, TCSANOW, &mode) != 0)
        setup_failed("tcsetattr");
    return {master, slave};
}

Pty open_raw_pty()
{
    return open_pty([](termios &mode) {
        ::cfmakeraw(&mode);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    });
}

// A new regular file, unlinked, open for reading and writing.
int new_unlinked_file()
{
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/velquarin-file-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        setup_failed("mkstemp");
    ::unlink(path.c_str());
    return fd;
}

} // namespace

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            setup_failed("write");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int stdin_from_raw_pty(std::string_view bytes)
{
    const Pty pty = open_raw_pty();
    move_to(pty.slave, STDIN_FILENO);
    // Written only after raw mode is set, so no line editing, echo or signal characters touch the
    // bytes.
    write_all(pty.master, bytes);
    // The caller must keep the master open: closing it hangs up the terminal on fd 0.
    return pty.master;
}

int stdin_from_canonical_pty(std::string_view typed)
{
    // Lines as a user types them; no echo, which nobody would read.
    const Pty pty = open_pty([](termios &mode) {
        mode.c_lflag |= ICANON;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        mode.c_cc[VEOF] = static_cast<cc_t>(kEndOfFileKey);
    });
    move_to(pty.slave, STDIN_FILENO);
    write_all(pty.master, typed);
    return pty.master;
}

void stdin_from_socket_pair(std::string_view bytes)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        setup_failed("socketpair");
    write_all(ends[1], bytes);
    // The reader gets end of file after the last byte, although ends[1] itself stays open.
    if (::shutdown(ends[1], SHUT_WR) != 0)
        setup_failed("shutdown");
    move_to(ends[0], STDIN_FILENO);
}

void stdin_from_file_at_offset(std::string_view before, std::string_view bytes)
{
    const int fd = new_unlinked_file();
    write_all(fd, before);
    write_all(fd, bytes);
    const auto offset = static_cast<off_t>(before.size());
    if (::lseek(fd, offset, SEEK_SET) != offset)
        setup_failed("lseek");
    move_to(fd, STDIN_FILENO);
}

int stdout_to_raw_pty()
{
    const Pty pty = open_raw_pty();
    move_to(pty.slave, STDOUT_FILENO);
    return pty.master;
}

void stdout_to_file(const char *path)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        setup_failed(path);
    move_to(fd, STDOUT_FILENO);
}

void stdout_to_new_file()
{
    move_to(new_unlinked_file(), STDOUT_FILENO);
}

void stdout_to_pipe_without_reader()
{
    int ends[2];
    if (::pipe(ends) != 0)
        setup_failed("pipe");
    ::close(ends[0]);
    // With no reader left, a write raises SIGPIPE, or fails with EPIPE where that signal is
    // ignored.
    move_to(ends[1], STDOUT_FILENO);
}

void set_nonblocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        setup_failed("O_NONBLOCK");
}

void set_pipe_size(int fd, int size)
{
    if (size != 0 && ::fcntl(fd, F_SETPIPE_SZ, size) < 0)
        setup_failed("F_SETPIPE_SZ");
}

std::string read_available(int fd, std::size_t expected, std::chrono::milliseconds quiet,
                           std::chrono::milliseconds patience)
{
    std::string got;
    char chunk[4096];
    for (;;) {
        pollfd entry = {fd, POLLIN, 0};
        // With expected 10, having 4 bytes still waits up to patience; from 10 on, only quiet. The
        // wait starts afresh after each read.
        const auto wait = got.size() >= expected ? quiet : patience;
        const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return got;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // On Linux a pty master whose slave side is closed fails with EIO, which ends the reading
        // just as end of file does.
        if (n <= 0)
            return got;
        got.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace velquarin_test
