#include "support/cgi_input.h"

#include <cstdio>
#include <cstdlib>

#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

constexpr const char *kVariables[] = {"REQUEST_METHOD", "CONTENT_TYPE", "QUERY_STRING",
                                      "CONTENT_LENGTH"};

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
    std::clearerr(stdin);
}

int memory_file_holding(std::string_view bytes)
{
    const int fd = ::memfd_create("cgi-body", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

} // namespace

CgiInput::CgiInput(const CgiVariables &variables, std::string_view body)
{
    set_or_unset("REQUEST_METHOD", variables.method);
    set_or_unset("CONTENT_TYPE", variables.content_type);
    set_or_unset("QUERY_STRING", variables.query);
    set_or_unset("CONTENT_LENGTH", variables.content_length);
    const int body_fd = memory_file_holding(body);
    saved_stdin_ = ::dup(STDIN_FILENO);
    if (saved_stdin_ < 0 || ::dup2(body_fd, STDIN_FILENO) != STDIN_FILENO)
        std::abort();
    ::close(body_fd);
    reset_stdin_stream();
}

CgiInput::~CgiInput()
{
    reset_stdin_stream();
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
    for (const char *name : kVariables)
        ::unsetenv(name);
}

} // namespace velquarin_test
