// SPDX-License-Identifier: ISC
#include "support/cancelled_thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

struct Cancellable {
    const std::function<long long()> *call;
    std::atomic<bool> started{false};
};

// No destructor and no handler in this frame: the cancellation's unwinding
// passes it as it passes a C program's.
void *run_call(void *arg)
{
    auto *cancellable = static_cast<Cancellable *>(arg);
    cancellable->started = true;
    (*cancellable->call)();
    return nullptr;
}

void set_blocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (flags < 0 || ::fcntl(fd, F_SETFL, wanted) != 0)
        std::abort();
}

} // namespace

bool cancel_while_blocked(const std::function<long long()> &call)
{
    Cancellable cancellable;
    cancellable.call = &call;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, run_call, &cancellable) != 0)
        std::abort();
    while (!cancellable.started)
        std::this_thread::yield();
    // Cancellation is deferred: should the call not be blocked yet, it is
    // cancelled at its first cancellation point, a read, write or poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_cancel(thread);
    void *result = nullptr;
    if (::pthread_join(thread, &result) != 0)
        std::abort();
    return result == PTHREAD_CANCELED;
}

int own_pipe_on(int fd)
{
    int ends[2];
    if (::pipe(ends) != 0)
        std::abort();
    const int placed = fd == STDIN_FILENO ? ends[0] : ends[1];
    const int kept = fd == STDIN_FILENO ? ends[1] : ends[0];
    if (::dup2(placed, fd) != fd)
        std::abort();
    ::close(placed);
    return kept;
}

void fill_pipe(int fd)
{
    set_blocking(fd, false);
    static const char kPage[4096] = {};
    while (::write(fd, kPage, sizeof kPage) > 0) {
    }
    // The last page may still take a few bytes.
    while (::write(fd, kPage, 1) > 0) {
    }
    if (errno != EAGAIN)
        std::abort();
    set_blocking(fd, true);
}

void drain_pipe(int fd)
{
    set_blocking(fd, false);
    char chunk[4096];
    while (::read(fd, chunk, sizeof chunk) > 0) {
    }
    set_blocking(fd, true);
}

} // namespace velquarin_test
