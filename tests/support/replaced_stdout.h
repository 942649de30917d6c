/* SPDX-License-Identifier: ISC */
// stdout assigned another stream, as test harnesses that capture a program's
// output do where the C library allows it (glibc does; musl's stdout is a
// constant): a memory stream, a file opened with fopen, or a stream on a
// descriptor other than 1. Meant for a forked child.
#pragma once

#include <string>

namespace velquarin_test {

enum class StdoutStream {
    Memory,           // open_memstream
    OpenedFile,       // tmpfile: a regular file, unlinked
    OtherDescriptor,  // fd 1 moved to fd 5, fd 1 closed, stdout = fdopen(5)
    NewOnDescriptor1, // fdopen(1): fd 1's stream still, with no orientation yet
};

// Whether this C library lets a program assign stdout.
bool stdout_can_be_replaced();

// Makes stdout name a new stream of the kind; the old stream stays as it
// was, apart from fd 1 for OtherDescriptor.
void replace_stdout(StdoutStream kind);

// Everything the memory stream or the file received, after a flush.
std::string replaced_stdout_contents();

} // namespace velquarin_test
