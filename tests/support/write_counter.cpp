// SPDX-License-Identifier: ISC
#include "support/write_counter.h"

#include <atomic>

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

// Real descriptors are never negative, so -1 matches none of them until count_writes_to() names
// one.
std::atomic<int> g_fd{-1};
std::atomic<long> g_writes{0};

void note(int fd) noexcept
{
    // note() runs before the call is forwarded, so a write that fails or is cut short counts as
    // one too.
    if (fd == g_fd.load())
        ++g_writes;
}

template <typename Function> Function next(const char *name) noexcept
{
    // RTLD_NEXT looks past this program's own write() and writev(); finding those again would
    // recurse without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void count_writes_to(int fd) noexcept
{
    g_fd = fd;
    g_writes = 0;
}

long writes_counted() noexcept
{
    return g_writes.load();
}

} // namespace velquarin_test

extern "C" ssize_t write(int fd, const void *bytes, size_t count)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const Write real = velquarin_test::next<Write>("write");
    velquarin_test::note(fd);
    return real(fd, bytes, count);
}

extern "C" ssize_t writev(int fd, const iovec *vector, int count)
{
    using Writev = ssize_t (*)(int, const iovec *, int);
    static const Writev real = velquarin_test::next<Writev>("writev");
    velquarin_test::note(fd);
    return real(fd, vector, count);
}
