// fork, two pipes and a small poll loop: the parent feeds stdin piece by
// piece while it collects the child's report, so neither side can block
// the other.
#include "support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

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

[[noreturn]] void run_child(int stdin_read, int report_write,
                            const std::vector<std::string> &clear_first,
                            const std::vector<EnvSetting> &env,
                            const std::function<std::string()> &child_main)
{
    if (::dup2(stdin_read, STDIN_FILENO) < 0)
        _exit(2);
    ::close(stdin_read);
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
    write_all_or_exit(report_write, report);
    ::close(report_write);
    // _exit: the parent's atexit handlers and stdio buffers are not ours.
    _exit(0);
}

int remaining_ms(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// Feeds the pieces and gathers the report until the child closes its end
// or the deadline passes. Returns false on timeout.
bool feed_and_collect(pid_t pid, int stdin_write, int report_read, const StdinFeed &feed,
                      Clock::time_point deadline, std::string *report)
{
    std::size_t piece = 0;
    std::size_t offset = 0;
    Clock::time_point next_write = Clock::now();
    bool stdin_open = true;

    for (;;) {
        while (stdin_open && piece < feed.pieces.size() && feed.pieces[piece].empty())
            ++piece;
        if (stdin_open && piece == feed.pieces.size() && !feed.keep_open) {
            ::close(stdin_write);
            stdin_open = false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ::kill(pid, SIGKILL);
            if (stdin_open)
                ::close(stdin_write);
            return false;
        }
        const bool writing = stdin_open && piece < feed.pieces.size() && now >= next_write;
        pollfd fds[2] = {{report_read, POLLIN, 0}, {stdin_write, POLLOUT, 0}};
        int timeout = remaining_ms(deadline);
        if (stdin_open && piece < feed.pieces.size() && !writing)
            timeout = std::min(timeout, remaining_ms(next_write) + 1);
        if (::poll(fds, writing ? 2 : 1, timeout) < 0 && errno != EINTR)
            std::abort();

        if (fds[0].revents != 0) {
            char chunk[4096];
            const ssize_t n = ::read(report_read, chunk, sizeof chunk);
            if (n == 0) {
                if (stdin_open)
                    ::close(stdin_write);
                return true;
            }
            if (n > 0)
                report->append(chunk, static_cast<std::size_t>(n));
        }
        if (writing && fds[1].revents != 0) {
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
                ::close(stdin_write);
                stdin_open = false;
            }
        }
    }
}

} // namespace

ChildOutcome run_in_child(const std::vector<std::string> &clear_first,
                          const std::vector<EnvSetting> &env, const StdinFeed &feed,
                          const std::function<std::string()> &child_main,
                          std::chrono::seconds limit)
{
    ChildOutcome outcome;
    int stdin_pipe[2];
    int report_pipe[2];
    if (::pipe(stdin_pipe) != 0)
        return outcome;
    if (::pipe(report_pipe) != 0) {
        ::close(stdin_pipe[0]);
        ::close(stdin_pipe[1]);
        return outcome;
    }
    // Nothing buffered in the parent may be written twice by the child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        ::close(stdin_pipe[1]);
        ::close(report_pipe[0]);
        run_child(stdin_pipe[0], report_pipe[1], clear_first, env, child_main);
    }
    ::close(stdin_pipe[0]);
    ::close(report_pipe[1]);
    ::fcntl(stdin_pipe[1], F_SETFL, O_NONBLOCK);

    // A child that exits before reading its stdin must not kill the parent.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    outcome.timed_out = !feed_and_collect(pid, stdin_pipe[1], report_pipe[0], feed,
                                          Clock::now() + limit, &outcome.report);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::close(report_pipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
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
