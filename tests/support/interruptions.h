/* SPDX-License-Identifier: ISC */
// Signals that interrupt blocking system calls, as a web server's process
// may see them: handlers installed without SA_RESTART, so a read, write or
// poll that is waiting returns EINTR (or a partial count) instead of going on.
#pragma once

#include <chrono>

namespace velquarin_test {

enum class Interrupts {
    None,
    Timer,      // SIGALRM from an interval timer every millisecond
    ChildExits, // SIGCHLD from short-lived children ending one after another
};

// Starts the signals when constructed; stop() ends them. Meant for a forked
// child: it takes over SIGALRM or SIGCHLD and, for ChildExits, forks and
// reaps children of its own.
class Interruptions {
public:
    explicit Interruptions(Interrupts kind);
    ~Interruptions() { stop(); }
    Interruptions(const Interruptions &) = delete;
    Interruptions &operator=(const Interruptions &) = delete;

    // Counts from zero again: call it just before the code under test.
    void restart_count();

    // Ends the signals, reaps every child and stops handling the signal
    // (SIGALRM is ignored from then on, SIGCHLD back at its default). Returns the signals caught
    // since restart_count() up to the moment stop() was called.
    int stop();

private:
    Interrupts kind_;
    bool running_ = false;
};

// The schedule of ChildExits: once all are forked, the first child exits
// after kFirstExit, then one every kExitStep. The children run /bin/sh and
// sleep(1).
constexpr int kExitingChildren = 16;
constexpr std::chrono::milliseconds kFirstExit{20};
constexpr std::chrono::milliseconds kExitStep{8};

} // namespace velquarin_test
