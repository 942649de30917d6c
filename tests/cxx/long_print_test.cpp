// response::print() of a text longer than INT_MAX, the most one C call can
// count: every byte reaches stdout, and the count is the text's length.
// The text is one tile of memory mapped again and again, so 2 GiB cost a
// megabyte; a thread reads the pipe behind stdout and checks each byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "velquarin.hpp"

namespace {

constexpr std::size_t kTile = std::size_t{1} << 20;

// length bytes of the tile repeated, read-only; unmapped on destruction.
class RepeatedTile {
public:
    RepeatedTile(const std::vector<char> &tile, std::size_t length)
        : mapped_((length + kTile - 1) / kTile * kTile), length_(length)
    {
        const int fd = ::memfd_create("tile", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, tile.data(), kTile) != static_cast<ssize_t>(kTile))
            return;
        void *reserved = ::mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved != MAP_FAILED) {
            base_ = static_cast<char *>(reserved);
            for (std::size_t at = 0; at < mapped_ && base_ != nullptr; at += kTile) {
                if (::mmap(base_ + at, kTile, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) ==
                    MAP_FAILED) {
                    ::munmap(base_, mapped_);
                    base_ = nullptr;
                }
            }
        }
        ::close(fd);
    }
    ~RepeatedTile()
    {
        if (base_ != nullptr)
            ::munmap(base_, mapped_);
    }
    RepeatedTile(const RepeatedTile &) = delete;
    RepeatedTile &operator=(const RepeatedTile &) = delete;

    bool ok() const { return base_ != nullptr; }
    std::string_view text() const { return {base_, length_}; }

private:
    char *base_ = nullptr;
    std::size_t mapped_;
    std::size_t length_;
};

struct Received {
    std::size_t bytes = 0;
    std::size_t first_wrong = SIZE_MAX; // offset of the first unexpected byte
};

// Reads fd to its end, comparing each byte with the tile at its offset.
Received receive(int fd, const std::vector<char> &tile)
{
    Received received;
    std::vector<char> buffer(kTile);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
            const std::size_t in_tile = (received.bytes + done) % kTile;
            const std::size_t span = std::min(static_cast<std::size_t>(n) - done, kTile - in_tile);
            if (received.first_wrong == SIZE_MAX &&
                std::memcmp(buffer.data() + done, tile.data() + in_tile, span) != 0)
                received.first_wrong = received.bytes + done;
            done += span;
        }
        received.bytes += done;
    }
    return received;
}

TEST(CxxLongPrint, MoreThanIntMaxBytesInFull)
{
    std::vector<char> tile(kTile);
    for (std::size_t i = 0; i < kTile; ++i)
        tile[i] = static_cast<char>('a' + i % 26);
    // Longer than one C call may print, ending in a short second piece.
    const std::size_t length = std::size_t{INT_MAX} + 6;
    const RepeatedTile text(tile, length);
    ASSERT_TRUE(text.ok()) << "could not map " << length << " bytes";

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Received received;
    std::thread reader([&] { received = receive(pipe_fds[0], tile); });

    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
    const long long printed = velquarin::response::print(text.text());
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO); // the pipe's last writer goes: the reader sees its end
    ::close(saved);
    reader.join();
    ::close(pipe_fds[0]);

    EXPECT_EQ(printed, static_cast<long long>(length));
    EXPECT_EQ(received.bytes, length);
    EXPECT_EQ(received.first_wrong, SIZE_MAX) << "first wrong byte at " << received.first_wrong;
}

} // namespace
