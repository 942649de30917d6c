// Serves fuzz input to the library on standard input, so the body is read
// through its real fread() path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "check.h"

namespace velquarin_fuzz {

// A memory file sits on fd 0 for the whole run; each input replaces its
// contents and stdin is rewound, which also drops the previous input's
// buffered bytes and end-of-file mark.
inline void feed_stdin(const std::uint8_t *data, std::size_t size)
{
    static const int memory_file = [] {
        const int fd = memfd_create("velquarin-fuzz-stdin", MFD_CLOEXEC);
        require(fd >= 0, "memfd_create for stdin");
        require(dup2(fd, STDIN_FILENO) == STDIN_FILENO, "dup2 of the memory file onto fd 0");
        return fd;
    }();

    require(ftruncate(memory_file, 0) == 0, "ftruncate of the stdin memory file");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(memory_file, data + written, size - written,
                                 static_cast<off_t>(written));
        require(n > 0, "pwrite of the input into the stdin memory file");
        written += static_cast<std::size_t>(n);
    }
    require(std::fseek(stdin, 0, SEEK_SET) == 0, "rewind of stdin");
}

// Bytes the library has taken from stdin since the last feed.
inline long stdin_consumed()
{
    return std::ftell(stdin);
}

} // namespace velquarin_fuzz
