// SPDX-License-Identifier: ISC
#include "support/replaced_stdout.h"

#include "support/stdout_capture.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace velquarin_test {
namespace {

constexpr int kOtherDescriptor = 5;

char *g_memory = nullptr;
std::size_t g_memory_size = 0;
bool g_in_memory = false;

// _exit skips exit handlers and the flush of stdio buffers, which a forked child may have
// inherited from its parent.
[[noreturn]] void setup_failed(const char *what)
{
    std::perror(what);
    _exit(10);
}

} // namespace

bool stdout_can_be_replaced()
{
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void replace_stdout(StdoutStream kind)
{
    std::FILE *stream = nullptr;
    switch (kind) {
    case StdoutStream::Memory:
        // The stream updates both variables when it is flushed or closed, so they must outlive
        // this call and are read only after a flush.
        stream = ::open_memstream(&g_memory, &g_memory_size);
        g_in_memory = true;
        break;
    case StdoutStream::OpenedFile:
        stream = std::tmpfile();
        break;
    case StdoutStream::OtherDescriptor:
        if (::dup2(STDOUT_FILENO, kOtherDescriptor) != kOtherDescriptor)
            setup_failed("dup2");
        ::close(STDOUT_FILENO);
        // With fd 1 closed, anything written straight to it fails instead of reaching the stream.
        stream = ::fdopen(kOtherDescriptor, "w");
        break;
    case StdoutStream::NewOnDescriptor1:
        stream = ::fdopen(STDOUT_FILENO, "w");
        break;
    }
    if (stream == nullptr)
        setup_failed("a stream for stdout");
#if defined(__GLIBC__)
    stdout = stream;
#else
    setup_failed("stdout cannot be assigned on this C library");
#endif
}

std::string replaced_stdout_contents()
{
    if (std::fflush(stdout) != 0)
        setup_failed("fflush");
    if (g_in_memory)
        return {g_memory, g_memory_size};
    // contents_of() reads by position from offset 0, so the stream's own place in the file does
    // not matter.
    return contents_of(::fileno(stdout));
}

} // namespace velquarin_test
