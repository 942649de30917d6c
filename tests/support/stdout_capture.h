/* SPDX-License-Identifier: ISC */
// Sends stdout to a memory file for the scope's lifetime, so output of any
// length is kept, and hands back what was written. What reached the
// descriptor is told apart from what stdio still holds: a call that must
// flush is judged by the file alone.
#pragma once

#include <string>

namespace velquarin_test {

class StdoutCapture {
public:
    // Flushes what stdout held before, so none of it is captured.
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Puts stdout back and returns everything written meanwhile, what
    // stdio still held included.
    std::string finish();

    // Drops what stdio still holds, puts stdout back and returns only what
    // had reached the descriptor.
    std::string finish_unflushed();

private:
    void restore();
    // What has reached the descriptor so far, without flushing stdio.
    std::string written() const;

    int capture_ = -1;
    int saved_ = -1;
};

// Every byte of the regular file at fd, read from its start.
std::string contents_of(int fd);

} // namespace velquarin_test
