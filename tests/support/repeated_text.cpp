// SPDX-License-Identifier: ISC
#include "support/repeated_text.h"

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace velquarin_test {
namespace {

// MAP_FIXED needs page-aligned addresses, which steps of 1 MiB keep on the usual page sizes.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// A memory file of one chunk: filled bytes of c, zeros after them.
int chunk_file(char c, std::size_t filled)
{
    const int fd = ::memfd_create("repeated-text", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kChunk)) != 0)
        return -1;
    void *chunk = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (chunk == MAP_FAILED) {
        ::close(fd);
        return -1;
    }
    std::memset(chunk, c, filled);
    ::munmap(chunk, kChunk);
    return fd;
}

bool map_chunk(char *at, int fd)
{
    return ::mmap(at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == at;
}

} // namespace

RepeatedText::RepeatedText(char c, std::size_t length)
{
    // A length of exactly 1 MiB gives 2 chunks: one full, and a last one with 0 filled bytes,
    // whose first zero is the NUL. 2.5 MiB gives 2 full chunks and a half-filled one.
    const std::size_t chunks = length / kChunk + 1; // the last holds the NUL
    const int full = chunk_file(c, kChunk);
    const int last = chunk_file(c, length % kChunk);
    // Reserves the whole range first, so that each MAP_FIXED mapping replaces only pages of this
    // reservation.
    void *region = full >= 0 && last >= 0 ? ::mmap(nullptr, chunks * kChunk, PROT_NONE,
                                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                          : MAP_FAILED;
    bool mapped = region != MAP_FAILED;
    if (mapped) {
        mapped_ = chunks * kChunk;
        auto *base = static_cast<char *>(region);
        for (std::size_t i = 0; mapped && i + 1 < chunks; ++i)
            mapped = map_chunk(base + i * kChunk, full);
        mapped = mapped && map_chunk(base + (chunks - 1) * kChunk, last);
        text_ = mapped ? base : nullptr;
        if (!mapped)
            ::munmap(region, mapped_);
    }
    // The mappings keep the memory files alive without their descriptors.
    if (full >= 0)
        ::close(full);
    if (last >= 0)
        ::close(last);
}

RepeatedText::~RepeatedText()
{
    // One munmap covers every chunk, as they lie end to end in one range.
    if (text_ != nullptr)
        ::munmap(text_, mapped_);
}

} // namespace velquarin_test
