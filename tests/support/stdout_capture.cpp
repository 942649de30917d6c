// SPDX-License-Identifier: ISC
#include "support/stdout_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velquarin_test {

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    capture_ = ::memfd_create("stdout", MFD_CLOEXEC);
    saved_ = ::dup(STDOUT_FILENO);
    if (capture_ < 0 || saved_ < 0 || ::dup2(capture_, STDOUT_FILENO) != STDOUT_FILENO)
        std::abort();
}

StdoutCapture::~StdoutCapture()
{
    restore();
    if (capture_ >= 0)
        ::close(capture_);
}

void StdoutCapture::restore()
{
    // Takes effect once: after finish() the destructor finds nothing left to restore.
    if (saved_ < 0)
        return;
    // Flushed while fd 1 is still the memory file, so text held by stdio lands in the capture.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
}

std::string StdoutCapture::finish()
{
    restore();
    return written();
}

std::string StdoutCapture::finish_unflushed()
{
    // Read before restore(), whose flush would add the held text; the purge then leaves that flush
    // nothing to write.
    std::string text = written();
    __fpurge(stdout);
    restore();
    return text;
}

std::string StdoutCapture::written() const
{
    return contents_of(capture_);
}

std::string contents_of(int fd)
{
    std::string contents;
    char chunk[4096];
    for (off_t at = 0;;) {
        // pread leaves the file offset alone, so later writes through the descriptor continue
        // where they were.
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return contents;
        contents.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

} // namespace velquarin_test
