/* SPDX-License-Identifier: ISC */
// Serves fuzz input to the library on standard input, so the body is read
// through its real path from descriptor 0.
#pragma once

#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "check.h"

namespace velquarin_fuzz {

// Each input replaces the contents of one memory file, which is put on fd 0
// at offset 0. Rewinding stdin is not enough: the C library may keep
// serving what it buffered from the previous input, and glibc keeps the
// offset it rewound to while the library reads fd 0 past it. So on glibc
// stdin is a fresh FILE; musl's stdin cannot be assigned (it is const) but
// keeps no offset of its own, so purging its buffer is enough.
inline void feed_stdin(const std::uint8_t *data, std::size_t size)
{
    static const int memory_file = [] {
        const int fd = memfd_create("velquarin-fuzz-stdin", MFD_CLOEXEC);
        require(fd >= 0, "memfd_create for stdin");
        return fd;
    }();
#if defined(__GLIBC__)
    static FILE *fed = nullptr;
    if (fed != nullptr)
        std::fclose(fed); // also closes fd 0
#endif
    require(ftruncate(memory_file, 0) == 0, "ftruncate of the stdin memory file");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n =
            pwrite(memory_file, data + written, size - written, static_cast<off_t>(written));
        require(n > 0, "pwrite of the input into the stdin memory file");
        written += static_cast<std::size_t>(n);
    }
    require(dup2(memory_file, STDIN_FILENO) == STDIN_FILENO, "dup2 of the memory file onto fd 0");
    require(lseek(STDIN_FILENO, 0, SEEK_SET) == 0, "rewind of fd 0");
#if defined(__GLIBC__)
    fed = fdopen(STDIN_FILENO, "r");
    require(fed != nullptr, "fdopen of fd 0");
    stdin = fed;
#else
    __fpurge(stdin);
    std::clearerr(stdin);
#endif
}

// Bytes the library has taken from stdin since the last feed, as the
// stream counts them and as the descriptor's offset does: read-ahead into
// a buffer would move the second past the first.
inline long stdin_consumed()
{
    const long stream = std::ftell(stdin);
    require(lseek(STDIN_FILENO, 0, SEEK_CUR) == stream,
            "descriptor 0 is not read ahead of what the stream handed out");
    return stream;
}

} // namespace velquarin_fuzz
