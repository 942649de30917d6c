// SPDX-License-Identifier: ISC
// fork, a pipe per stream and a small poll loop: the parent feeds stdin
// piece by piece while it collects the child's report and outputs, so
// neither side can block the other.
#include "support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

using Clock = std::chrono::steady_clock;

void write_all_or_exit(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(4);
        done += static_cast<std::size_t>(n);
    }
}

// The child's ends of the pipes; -1 where the parent collects nothing.
struct ChildEnds {
    int stdin_read;
    int report_write;
    int stdout_write;
    int stderr_write;
    int ready_write;
};

// In the child: where child_is_ready() says so.
int g_ready_write = -1;

void take_over(int fd, int target)
{
    if (fd < 0 || fd == target)
        return;
    if (::dup2(fd, target) < 0)
        _exit(2);
    ::close(fd);
}

[[noreturn]] void run_child(const ChildEnds &ends, const std::vector<std::string> &clear_first,
                            const std::vector<EnvSetting> &env,
                            const std::function<std::string()> &child_main)
{
    take_over(ends.stdin_read, STDIN_FILENO);
    take_over(ends.stdout_write, STDOUT_FILENO);
    take_over(ends.stderr_write, STDERR_FILENO);
    g_ready_write = ends.ready_write;
    std::clearerr(stdin);
    for (const std::string &name : clear_first)
        ::unsetenv(name.c_str());
    for (const EnvSetting &setting : env) {
        if (setting.value)
            ::setenv(setting.name.c_str(), setting.value->c_str(), 1);
        else
            ::unsetenv(setting.name.c_str());
    }
    std::string report;
    try {
        report = child_main();
    } catch (...) {
        _exit(3);
    }
    write_all_or_exit(ends.report_write, report);
    ::close(ends.report_write);
    // _exit: the parent's atexit handlers and stdio buffers are not ours.
    _exit(0);
}

int remaining_ms(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// One pipe the parent reads until the child's side is closed.
struct Drain {
    int fd;
    std::string *into;
    std::size_t chunk;
    std::chrono::milliseconds pause;
    Clock::time_point next_read;
};

// Reads what the drain's pipe holds, up to its chunk; closes it at its end.
void read_drain(Drain &drain)
{
    std::vector<char> chunk(drain.chunk);
    const ssize_t n = ::read(drain.fd, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        ::close(drain.fd);
        drain.fd = -1;
        return;
    }
    drain.into->append(chunk.data(), static_cast<std::size_t>(n));
    drain.next_read = Clock::now() + drain.pause;
}

// Feeds the pieces and empties the drains until every drain has ended or
// the deadline passes; the first drain is the report, whose end also ends
// the feeding. Returns false on timeout.
bool feed_and_collect(pid_t pid, int stdin_write, int ready_read, std::vector<Drain> &drains,
                      const StdinFeed &feed, Clock::time_point deadline)
{
    std::size_t piece = 0;
    std::size_t offset = 0;
    Clock::time_point next_write = Clock::now() + feed.delay;
    bool stdin_open = true;
    // Until the child says it is ready (a byte, or the end of its pipe),
    // nothing is fed.
    bool waiting = ready_read >= 0;
    const auto close_stdin = [&] {
        if (stdin_open)
            ::close(stdin_write);
        stdin_open = false;
    };

    for (;;) {
        while (stdin_open && piece < feed.pieces.size() && feed.pieces[piece].empty())
            ++piece;
        if (stdin_open && piece == feed.pieces.size() && !feed.keep_open)
            close_stdin();
        if (drains.front().fd < 0)
            close_stdin();
        if (std::all_of(drains.begin(), drains.end(), [](const Drain &d) { return d.fd < 0; }))
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ::kill(pid, SIGKILL);
            close_stdin();
            return false;
        }

        std::vector<pollfd> fds;
        std::vector<Drain *> polled;
        int timeout = remaining_ms(deadline);
        for (Drain &drain : drains) {
            if (drain.fd < 0)
                continue;
            if (now < drain.next_read) {
                timeout = std::min(timeout, remaining_ms(drain.next_read) + 1);
                continue;
            }
            fds.push_back({drain.fd, POLLIN, 0});
            polled.push_back(&drain);
        }
        if (waiting)
            fds.push_back({ready_read, POLLIN, 0});
        const bool pending = stdin_open && piece < feed.pieces.size() && !waiting;
        const bool writing = pending && now >= next_write;
        if (writing)
            fds.push_back({stdin_write, POLLOUT, 0});
        else if (pending)
            timeout = std::min(timeout, remaining_ms(next_write) + 1);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            std::abort();

        if (waiting && fds[polled.size()].revents != 0) {
            waiting = false;
            next_write = Clock::now() + feed.delay;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (fds[i].revents != 0)
                read_drain(*polled[i]);
        }
        if (writing && fds.back().revents != 0) {
            const std::string &text = feed.pieces[piece];
            const ssize_t n = ::write(stdin_write, text.data() + offset, text.size() - offset);
            if (n > 0) {
                offset += static_cast<std::size_t>(n);
                if (offset == text.size()) {
                    ++piece;
                    offset = 0;
                    next_write = Clock::now() + feed.pause;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The child stopped reading (EPIPE): the rest is not wanted.
                close_stdin();
            }
        }
    }
}

// A pipe for one of the child's outputs, or -1s when it is not collected.
bool open_pipe(bool wanted, int ends[2])
{
    ends[0] = ends[1] = -1;
    return !wanted || ::pipe(ends) == 0;
}

void close_all(std::initializer_list<int> fds)
{
    for (const int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

ChildOutcome run_in_child(const std::vector<std::string> &clear_first,
                          const std::vector<EnvSetting> &env, const StdinFeed &feed,
                          const std::function<std::string()> &child_main,
                          std::chrono::seconds limit, const OutputCollection &collect)
{
    ChildOutcome outcome;
    int stdin_pipe[2];
    int report_pipe[2];
    int stdout_pipe[2];
    int stderr_pipe[2];
    int ready_pipe[2];
    if (!open_pipe(true, stdin_pipe))
        return outcome;
    if (!open_pipe(true, report_pipe) || !open_pipe(collect.stdout_pipe, stdout_pipe) ||
        !open_pipe(collect.stderr_pipe, stderr_pipe) || !open_pipe(feed.from_ready, ready_pipe))
        std::abort();
    // Nothing buffered in the parent may be written twice by the child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        close_all({stdin_pipe[1], report_pipe[0], stdout_pipe[0], stderr_pipe[0], ready_pipe[0]});
        run_child({stdin_pipe[0], report_pipe[1], stdout_pipe[1], stderr_pipe[1], ready_pipe[1]},
                  clear_first, env, child_main);
    }
    close_all({stdin_pipe[0], report_pipe[1], stdout_pipe[1], stderr_pipe[1], ready_pipe[1]});
    ::fcntl(stdin_pipe[1], F_SETFL, O_NONBLOCK);

    const Clock::time_point now = Clock::now();
    std::vector<Drain> drains = {{report_pipe[0], &outcome.report, 4096, {}, now}};
    if (collect.stdout_pipe)
        drains.push_back({stdout_pipe[0], &outcome.output,
                          std::max<std::size_t>(collect.stdout_chunk, 1), collect.stdout_pause,
                          now});
    if (collect.stderr_pipe)
        drains.push_back({stderr_pipe[0], &outcome.errors, 4096, {}, now});

    // A child that exits before reading its stdin must not kill the parent.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    outcome.timed_out =
        !feed_and_collect(pid, stdin_pipe[1], ready_pipe[0], drains, feed, Clock::now() + limit);
    ::sigaction(SIGPIPE, &previous, nullptr);
    for (const Drain &drain : drains)
        close_all({drain.fd});
    close_all({ready_pipe[0]});

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

void child_is_ready()
{
    if (g_ready_write < 0)
        return;
    write_all_or_exit(g_ready_write, "r");
    ::close(g_ready_write);
    g_ready_write = -1;
}

bool forked_children_finish(std::chrono::seconds limit)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        _exit(0);
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::usleep(10'000);
    }
}

std::string describe(const ChildOutcome &outcome)
{
    if (outcome.timed_out)
        return "timed out";
    if (outcome.exited)
        return "exited with " + std::to_string(outcome.exit_code);
    return "killed by signal " + std::to_string(outcome.signal);
}

} // namespace velquarin_test
