// SPDX-License-Identifier: ISC
#include "web/fastcgi/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq::fcgi {

namespace {
// Wiping goes in blocks of this size from one constant array of zeros, so it needs no allocation
// and cannot fail for want of memory.
constexpr std::size_t kZeroBlock = 16384;
constexpr unsigned char kZeros[kZeroBlock] = {};
} // namespace

int create_memory_file(const char *name) noexcept
{
    return ::memfd_create(name, MFD_CLOEXEC);
}

bool write_at(int fd, const void *bytes, std::size_t count, std::uint64_t offset) noexcept
{
    const auto *at = static_cast<const unsigned char *>(bytes);
    while (count != 0) {
        // pwrite() may write less than asked, so the loop goes on from where it stopped. It leaves
        // the file's own offset alone.
        const ssize_t n =
            ::pwrite(fd, at, std::min<std::size_t>(count, SSIZE_MAX), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure, since repeating it could loop forever.
        if (n <= 0)
            return false;
        at += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

long read_at(int fd, void *bytes, std::size_t count, std::uint64_t offset) noexcept
{
    for (;;) {
        // Only an interrupted call is repeated. A short count is returned as it is, and 0 means
        // that offset is at or past the end.
        const ssize_t n =
            ::pread(fd, bytes, std::min<std::size_t>(count, LONG_MAX), static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

std::uint64_t file_length(int fd) noexcept
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

bool wipe_memory_file(int fd, std::uint64_t length) noexcept
{
    bool wiped = true;
    // The last block is cut to what is left: 40000 bytes go as 16384, 16384 and 7232.
    for (std::uint64_t offset = 0; offset < length;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kZeroBlock, length - offset));
        if (!write_at(fd, kZeros, count, offset)) {
            wiped = false;
            break;
        }
        offset += count;
    }
    // Emptying and rewinding are tried even after a failed overwrite. ftruncate() does not move
    // the offset, so without lseek() the next user would start past the beginning.
    if (::ftruncate(fd, 0) != 0)
        wiped = false;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        wiped = false;
    return wiped;
}

} // namespace vq::fcgi
