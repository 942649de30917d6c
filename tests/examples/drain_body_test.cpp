// SPDX-License-Identifier: ISC
// Discarding what is left of a body: it stops at the end of input, at
// the byte limit and when the client goes quiet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "drain_body.h"

namespace {

// Each test puts the read end of a new pipe on standard input for the test's
// lifetime; the write end is the test's to feed or close.
class DrainBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_stdin = dup(STDIN_FILENO);
        ASSERT_GE(saved_stdin, 0);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
        close(ends[0]);
        writer = ends[1];
    }

    void TearDown() override
    {
        close_writer();
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
    }

    void feed(const std::string &bytes)
    {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void close_writer()
    {
        if (writer >= 0)
            close(writer);
        writer = -1;
    }

    // What is still readable once the writer is closed.
    std::string rest()
    {
        close_writer();
        std::string left;
        char chunk[256];
        ssize_t got;
        while ((got = read(STDIN_FILENO, chunk, sizeof chunk)) > 0)
            left.append(chunk, static_cast<std::size_t>(got));
        return left;
    }

    int saved_stdin = -1;
    int writer = -1;
};

TEST_F(DrainBody, ReadsToTheEndOfInput)
{
    feed(std::string(10000, 'x'));
    close_writer();
    EXPECT_EQ(drain_request_body(1 << 20, 1000), 10000u);
}

TEST_F(DrainBody, StopsAtTheByteLimit)
{
    feed(std::string(5000, 'x') + "tail");
    EXPECT_EQ(drain_request_body(5000, 1000), 5000u);
    EXPECT_EQ(rest(), "tail");
}

TEST_F(DrainBody, GivesUpOnAQuietClient)
{
    feed("abc");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(drain_request_body(1 << 20, 100), 3u);
    auto waited = std::chrono::steady_clock::now() - start;
    // The writer is still open: only the idle wait can have ended it.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
}

TEST_F(DrainBody, NothingToReadIsNotAnError)
{
    close_writer();
    EXPECT_EQ(drain_request_body(1 << 20, 1000), 0u);
}

} // namespace
