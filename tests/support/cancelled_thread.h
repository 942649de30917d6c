/* SPDX-License-Identifier: ISC */
// A thread cancelled while it is blocked inside a call, as a threaded
// program's pthread_cancel strikes it, and pipes that make a call block:
// one too full for a single further byte, one with nothing in it.
#pragma once

#include <functional>

namespace velquarin_test {

// Runs call in a new thread, gives it time to block, cancels it and joins
// it. True when the thread ended by the cancellation, false when the call
// returned first.
bool cancel_while_blocked(const std::function<long long()> &call);

// Both ends of a new pipe, one of them put on fd (0: its read end, 1: its
// write end); returns the other end, which the caller keeps.
int own_pipe_on(int fd);

// Writes into the pipe at fd until not one more byte fits, so that the
// next write to it blocks.
void fill_pipe(int fd);

// Reads whatever the pipe at fd holds, without blocking.
void drain_pipe(int fd);

} // namespace velquarin_test
