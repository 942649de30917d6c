// SPDX-License-Identifier: ISC
// response::print() of text full of NUL bytes costs a bounded number of
// writes per 64 KiB piece, counted by an interposer of write and writev;
// and one print is one unit against other threads' prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/stdout_capture.h"
#include "support/write_counter.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;

constexpr std::size_t kMebibyte = std::size_t{1} << 20;

std::string alternating(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; i += 2)
        text[i] = 'a';
    return text;
}

TEST(CxxPrintWrites, NulBytesCostAWriteAPiece)
{
    struct Case {
        const char *name;
        std::string text;
    };
    std::string percent_and_nul = alternating(kMebibyte);
    for (std::size_t i = 0; i < percent_and_nul.size(); i += 6)
        percent_and_nul[i] = '%';
    const Case cases[] = {
        {"1 MiB of NUL bytes", std::string(kMebibyte, '\0')},
        {"1 MiB of \"a\\0\"", alternating(kMebibyte)},
        {"1 MiB of '%', 'a' and NUL bytes", percent_and_nul},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velquarin_test::StdoutCapture capture;
        velquarin_test::count_writes_to(STDOUT_FILENO);
        const long long printed = vq::response::print(c.text);
        const long writes = velquarin_test::writes_counted();
        const std::string written = capture.finish();
        EXPECT_EQ(printed, static_cast<long long>(c.text.size()));
        EXPECT_TRUE(written == c.text) << "the bytes written differ from the text";
        EXPECT_LE(writes, 64) << writes << " writes for 1 MiB";
        EXPECT_GE(writes, 16) << "more than 64 KiB in one write: the counter saw nothing";
    }
}

// Three threads print texts of four pieces each, their own letter with NUL
// bytes among it, into one pipe: the reader must find whole texts only.
TEST(CxxPrintWrites, OnePrintIsOneUnitAgainstOtherThreads)
{
    constexpr int kThreads = 3;
    constexpr int kPrintsEach = 8;
    constexpr std::size_t kSize = 4 * 64 * 1024 - 100;
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t) {
        std::string text(kSize, static_cast<char>('A' + t));
        for (std::size_t i = 0; i < kSize; i += 997)
            text[i] = '\0';
        texts.push_back(text);
    }
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::string received;
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(n));
    });
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
    std::vector<std::thread> printers;
    for (int t = 0; t < kThreads; ++t)
        printers.emplace_back([&texts, t] {
            for (int i = 0; i < kPrintsEach; ++i)
                EXPECT_EQ(vq::response::print(texts[static_cast<std::size_t>(t)]),
                          static_cast<long long>(kSize));
        });
    for (std::thread &printer : printers)
        printer.join();
    ::dup2(saved, STDOUT_FILENO); // the pipe's last writer goes: the reader sees its end
    ::close(saved);
    reader.join();
    ::close(pipe_fds[0]);

    ASSERT_EQ(received.size(), kSize * kThreads * kPrintsEach);
    int whole = 0;
    for (std::size_t at = 0; at < received.size(); at += kSize) {
        const std::string_view unit(received.data() + at, kSize);
        const bool is_a_text = unit == texts[0] || unit == texts[1] || unit == texts[2];
        EXPECT_TRUE(is_a_text) << "the text at byte " << at << " was split by another thread's";
        whole += is_a_text;
    }
    EXPECT_EQ(whole, kThreads * kPrintsEach);
}

} // namespace
