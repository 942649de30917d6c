// SPDX-License-Identifier: ISC
// response::print() of a text longer than INT_MAX, the most one C call can
// count: every byte reaches stdout, the count is the text's length, and no
// call holds more than a piece of it. The text is one chunk of memory
// mapped again and again (support/repeated_text); a thread reads the pipe
// behind stdout and checks each byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/repeated_text.h"
#include "velquarin.hpp"

namespace {

struct Received {
    std::size_t bytes = 0;
    bool all_the_text = true; // every byte was the text's
    long peak_anonymous_kib = 0;
};

// The process's anonymous memory now (heap and stacks, not the mapped
// text, which every mapping of the chunk would count again).
long anonymous_kib()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[128];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "RssAnon: %ld kB", &kib) == 1)
            break;
    }
    if (status != nullptr)
        std::fclose(status);
    return kib;
}

// Reads fd to its end, comparing each byte with expected and looking at
// the process's memory as it goes.
Received receive(int fd, char expected)
{
    Received received;
    std::vector<char> buffer(std::size_t{1} << 20);
    const std::vector<char> want(buffer.size(), expected);
    for (int reads = 0;; ++reads) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        received.all_the_text &=
            std::memcmp(buffer.data(), want.data(), static_cast<std::size_t>(n)) == 0;
        received.bytes += static_cast<std::size_t>(n);
        if (reads % 64 == 0)
            received.peak_anonymous_kib = std::max(received.peak_anonymous_kib, anonymous_kib());
    }
    return received;
}

TEST(CxxLongPrint, MoreThanIntMaxBytesInFull)
{
    const std::size_t length = std::size_t{INT_MAX} + 6;
    const velquarin_test::RepeatedText text('v', length);
    ASSERT_NE(text.c_str(), nullptr) << "could not map " << length << " bytes";
    const long anonymous_before = anonymous_kib();
    ASSERT_GT(anonymous_before, 0) << "no RssAnon in /proc/self/status";

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Received received;
    std::thread reader([&] { received = receive(pipe_fds[0], 'v'); });

    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
    const long long printed = velquarin::response::print(text.c_str());
    ::dup2(saved, STDOUT_FILENO); // the pipe's last writer goes: the reader sees its end
    ::close(saved);
    reader.join();
    ::close(pipe_fds[0]);

    EXPECT_EQ(printed, static_cast<long long>(length));
    EXPECT_EQ(received.bytes, length);
    EXPECT_TRUE(received.all_the_text);
    // Printed piece by piece, the text is never copied whole: the heap
    // grows by far less than the text's gigabytes.
    EXPECT_LT(received.peak_anonymous_kib - anonymous_before, 64 * 1024)
        << "anonymous memory grew by " << received.peak_anonymous_kib - anonymous_before
        << " KiB while printing";
}

} // namespace
