#include "support/interruptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <stdio_ext.h>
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

timespec after(const timespec &start, std::chrono::milliseconds delay)
{
    const long long ns = start.tv_nsec + static_cast<long long>(delay.count()) * 1'000'000;
    timespec at = start;
    at.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return at;
}

// Each child sleeps to its own moment on one clock, so the time it takes
// to fork them all does not push the schedule back.
void fork_exiting_children()
{
    timespec start = {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < kExitingChildren; ++i) {
        const timespec exit_at = after(start, kFirstExit + i * kExitStep);
        const pid_t pid = ::fork();
        if (pid < 0)
            std::abort();
        if (pid == 0) {
            // Not this child's output: valgrind's exit-time clean-up of
            // the C library would flush it.
            __fpurge(stdout);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &exit_at, nullptr) == EINTR) {
            }
            _exit(0);
        }
    }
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
