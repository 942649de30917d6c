// SPDX-License-Identifier: ISC
#include "support/cgi_input.h"

#include <cstdio>
#include <cstdlib>

#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

void set_or_unset(const char *name, const char *value)
{
    const int failed = value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    if (failed != 0)
        std::abort();
}

// Drops whatever stdio buffered or flagged for the old descriptor 0.
void reset_stdin_stream()
{
    __fpurge(stdin);
    // A leftover end-of-file flag could make stdio report the end without reading the new
    // descriptor.
    std::clearerr(stdin);
}

int memory_file_holding(std::string_view bytes)
{
    const int fd = ::memfd_create("cgi-body", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go first, the next starts at byte 4 with 6
        // left. An empty body skips the loop.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    // Duplicated descriptors share one offset, so without this rewind stdin would start at the end
    // of the body.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

} // namespace

CgiInput::CgiInput(const CgiVariables<const char *> &variables, std::string_view body)
{
    for_each_variable(variables, set_or_unset);
    const int body_fd = memory_file_holding(body);
    saved_stdin_ = ::dup(STDIN_FILENO);
    // dup2 leaves close-on-exec off on descriptor 0, so the body stays readable across an exec
    // despite MFD_CLOEXEC.
    if (saved_stdin_ < 0 || ::dup2(body_fd, STDIN_FILENO) != STDIN_FILENO)
        std::abort();
    ::close(body_fd);
    reset_stdin_stream();
}

CgiInput::~CgiInput()
{
    // Body bytes still buffered would otherwise reach the next reader of the restored stdin.
    reset_stdin_stream();
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
    for (const char *name : kCgiVariableNames)
        ::unsetenv(name);
}

} // namespace velquarin_test
