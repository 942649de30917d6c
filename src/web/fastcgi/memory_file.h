/* SPDX-License-Identifier: ISC */
// Anonymous memory files: what the core reads as fd 0 and writes as fd 1
// under FastCGI. The core reads and writes descriptors, never memory of
// ours, so a request's body and answer live in these, and a file is
// overwritten with zeros before it is emptied: truncating alone hands its
// pages back to the kernel with the request's bytes still in them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::fcgi {

// A new memory file, close-on-exec, or -1.
int create_memory_file(const char *name) noexcept;

// Writes all of count bytes at offset; false on failure.
bool write_at(int fd, const void *bytes, std::size_t count, std::uint64_t offset) noexcept;

// Reads up to count bytes at offset; the count read, or -1.
long read_at(int fd, void *bytes, std::size_t count, std::uint64_t offset) noexcept;

// The file's length, or 0 when it cannot be told.
std::uint64_t file_length(int fd) noexcept;

// Overwrites the first length bytes with zeros, empties the file and puts
// its offset back at the start; false when a step failed.
bool wipe_memory_file(int fd, std::uint64_t length) noexcept;

} // namespace vq::fcgi
