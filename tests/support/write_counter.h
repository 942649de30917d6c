/* SPDX-License-Identifier: ISC */
// Counts the write(2) and writev(2) calls a program makes to a descriptor:
// the program defines both functions (forwarding to the C library's), so
// the library's calls come here first.
#pragma once

namespace velquarin_test {

// Starts counting the writes to fd from zero.
void count_writes_to(int fd) noexcept;

// The writes to that descriptor since count_writes_to().
long writes_counted() noexcept;

} // namespace velquarin_test
