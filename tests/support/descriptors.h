/* SPDX-License-Identifier: ISC */
// Standard input and output on the descriptors a CGI program may be handed:
// a terminal, a socket, a regular file at an offset, a full device, a pipe
// whose reader has gone. Meant for a forked child: each call replaces fd 0
// or fd 1, and a setup that fails ends the process with exit code 10 and
// a line on stderr naming what failed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velquarin_test {

// fd 0 becomes the slave of a new pseudo-terminal in raw mode, with bytes
// already written to its master. Returns the master, which stays open.
int stdin_from_raw_pty(std::string_view bytes);

// The key that ends a line of a terminal in canonical mode, the line
// discipline's end-of-file character: read(2) returns what was typed
// before it without the key, and 0 when it starts the line.
constexpr char kEndOfFileKey = '\x04';

// fd 0 becomes the slave of a new pseudo-terminal in canonical mode, input
// not echoed and kEndOfFileKey as its end-of-file key, with typed already
// written to its master. Returns the master, which stays open.
int stdin_from_canonical_pty(std::string_view typed);

// fd 0 becomes one end of a stream socket pair; bytes were written to the
// other end, which is then shut for writing.
void stdin_from_socket_pair(std::string_view bytes);

// fd 0 becomes a regular file (unlinked, in TMPDIR or /tmp) holding
// before + bytes, positioned at the end of before.
void stdin_from_file_at_offset(std::string_view before, std::string_view bytes);

// fd 1 becomes the slave of a new pseudo-terminal in raw mode (no output
// processing: a line feed stays a line feed). Returns the master.
int stdout_to_raw_pty();

// fd 1 becomes the file at path, opened for writing (e.g. /dev/full).
void stdout_to_file(const char *path);

// fd 1 becomes a new regular file (unlinked, in TMPDIR or /tmp), open for
// reading and writing.
void stdout_to_new_file();

// fd 1 becomes the write end of a pipe whose read end is already closed.
void stdout_to_pipe_without_reader();

void set_nonblocking(int fd);

// Makes the pipe at fd hold size bytes at most (F_SETPIPE_SZ), so a slow
// reader keeps the writer waiting for nearly all it writes; 0 leaves it.
void set_pipe_size(int fd, int size);

// Reads fd until its end, an error, or, once expected bytes are in, until
// nothing more arrives within quiet; waits at most patience for the first
// byte. Works on blocking and non-blocking descriptors.
std::string read_available(int fd, std::size_t expected,
                           std::chrono::milliseconds quiet = std::chrono::milliseconds(50),
                           std::chrono::milliseconds patience = std::chrono::seconds(5));

// Writes all of bytes or ends the process.
void write_all(int fd, std::string_view bytes);

} // namespace velquarin_test
