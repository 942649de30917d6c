/* SPDX-License-Identifier: ISC */
// Runs a piece of test code in a forked child with its own CGI environment
// and a pipe as standard input that the parent feeds, and brings back the
// text the child reports and, when asked, what it wrote to standard output
// and standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquarin_test {

// One environment variable in the child: set to value, or unset.
struct EnvSetting {
    std::string name;
    std::optional<std::string> value;
};

// What the parent writes to the child's standard input.
struct StdinFeed {
    std::vector<std::string> pieces;    // written in order
    std::chrono::milliseconds pause{0}; // between two pieces
    bool keep_open = false;             // close only after the child ended
    std::chrono::milliseconds delay{0}; // before the first piece
    // The delay counts from the child's call of child_is_ready() rather
    // than from the fork, so that its own setup cannot eat it up.
    bool from_ready = false;
};

// In a child whose feed waits for it: the child is about to make the calls
// under test, and the parent may start feeding. Does nothing otherwise, or
// when called again.
void child_is_ready();

// Whether the parent collects the child's standard output and standard
// error through pipes of its own; otherwise the child keeps the parent's.
struct OutputCollection {
    bool stdout_pipe = false;
    // A slow reader: at most chunk bytes per read of the child's stdout,
    // and a pause after each read that brought bytes.
    std::size_t stdout_chunk = 65536;
    std::chrono::milliseconds stdout_pause{0};
    bool stderr_pipe = false;
};

struct ChildOutcome {
    bool exited = false; // ended by _exit(), not by a signal
    int exit_code = -1;
    int signal = 0;
    bool timed_out = false; // killed because it did not report in time
    std::string report;     // everything the child's main returned
    std::string output;     // its standard output, when collected
    std::string errors;     // its standard error, when collected
};

// Forks; the child unsets every variable named in clear_first, applies env,
// reads standard input from the parent's pipe, runs child_main and sends
// its result back, then ends with _exit(0). The parent feeds stdin, waits
// at most limit for the report and for the end of every collected output
// (a grandchild holding one keeps it open), and reaps the child.
ChildOutcome run_in_child(const std::vector<std::string> &clear_first,
                          const std::vector<EnvSetting> &env, const StdinFeed &feed,
                          const std::function<std::string()> &child_main,
                          std::chrono::seconds limit = std::chrono::seconds(30),
                          const OutputCollection &collect = {});

// Whether a forked child that exits at once is reaped within limit. Some
// user-mode emulators (qemu-aarch64 7.2 with a dynamically linked guest)
// leave every forked child spinning; tests that need children skip there.
bool forked_children_finish(std::chrono::seconds limit = std::chrono::seconds(5));

// "exited with 0", "killed by signal 11", "timed out": for failure messages.
std::string describe(const ChildOutcome &outcome);

} // namespace velquarin_test
