// SPDX-License-Identifier: ISC
#include "support/interruptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

std::atomic<int> g_caught{0};

void count_signal(int)
{
    g_caught.fetch_add(1, std::memory_order_relaxed);
}

// Reaps here, in the handler, so that exited children never pile up.
void count_and_reap(int)
{
    const int saved = errno;
    g_caught.fetch_add(1, std::memory_order_relaxed);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

void install(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: blocked calls are interrupted
    if (::sigaction(signal, &action, nullptr) != 0)
        std::abort();
}

void set_disposition(int signal, void (*disposition)(int))
{
    struct sigaction action = {};
    action.sa_handler = disposition;
    ::sigaction(signal, &action, nullptr);
}

void set_timer(long microseconds)
{
    itimerval timer = {};
    timer.it_interval.tv_usec = microseconds;
    timer.it_value.tv_usec = microseconds;
    if (::setitimer(ITIMER_REAL, &timer, nullptr) != 0)
        std::abort();
}

// The seconds a child sleeps, as sleep(1) reads them.
std::string seconds(std::chrono::milliseconds delay)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(delay.count() / 1000),
                  static_cast<long long>(delay.count() % 1000));
    return text;
}

// Each child becomes a shell at once that waits for the release (the end
// of its stdin pipe), then sleeps its offset and ends. The children run
// no code of this program after the fork: under valgrind they would be
// valgrind's, slow to be scheduled on a loaded machine and checked for
// leaks at their end, and their SIGCHLD would come long after its moment.
// The release comes once all are forked, so forking time does not eat
// into the schedule either.
void fork_exiting_children()
{
    int release[2];
    if (::pipe(release) != 0)
        std::abort();
    std::vector<std::string> scripts;
    for (int i = 0; i < kExitingChildren; ++i)
        scripts.push_back("read x; exec sleep " + seconds(kFirstExit + i * kExitStep));
    for (const std::string &script : scripts) {
        const pid_t pid = ::fork();
        if (pid < 0)
            std::abort();
        if (pid == 0) {
            ::close(release[1]);
            if (::dup2(release[0], STDIN_FILENO) < 0)
                _exit(126);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ::close(release[0]);
    ::close(release[1]);
}

} // namespace

Interruptions::Interruptions(Interrupts kind) : kind_(kind)
{
    switch (kind_) {
    case Interrupts::None:
        return;
    case Interrupts::Timer:
        install(SIGALRM, count_signal);
        set_timer(1000);
        break;
    case Interrupts::ChildExits:
        install(SIGCHLD, count_and_reap);
        fork_exiting_children();
        break;
    }
    running_ = true;
    restart_count();
}

void Interruptions::restart_count()
{
    g_caught.store(0, std::memory_order_relaxed);
}

int Interruptions::stop()
{
    const int caught = g_caught.load(std::memory_order_relaxed);
    if (!running_)
        return caught;
    running_ = false;
    switch (kind_) {
    case Interrupts::None:
        break;
    case Interrupts::Timer:
        set_timer(0);
        // Ignored rather than default, so that an alarm still pending
        // cannot end the process.
        set_disposition(SIGALRM, SIG_IGN);
        break;
    case Interrupts::ChildExits:
        // The handler may reap some meanwhile; ECHILD ends the wait.
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        set_disposition(SIGCHLD, SIG_DFL);
        break;
    }
    return caught;
}

} // namespace velquarin_test
