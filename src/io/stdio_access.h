/* SPDX-License-Identifier: ISC */
// What the library must know of a stdio stream beyond what the C standard
// says: what it has buffered, where stdio keeps it, how to make it forget.
// One file per C library answers (stdio_glibc.cpp, stdio_musl.cpp); nothing
// else looks inside a FILE. The answers need the C library alone, so the
// tests link the same ones.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vq::io {

// A stretch of stdio's own memory.
struct Span {
    char *begin;
    std::size_t length;
};

constexpr std::size_t kMaxStreamSpans = 6;

struct StreamSpans {
    Span spans[kMaxStreamSpans];
    std::size_t count = 0;
};

// ---- Either way --------------------------------------------------------

// The descriptor the stream writes to or reads from, or -1 for a stream
// with none (a memory stream, say).
int descriptor_of(const std::FILE *stream) noexcept;

// Whether the stream is wide-oriented (fwide() > 0).
bool is_wide(const std::FILE *stream) noexcept;

// Every stretch of memory that stdio keeps for the stream and that may hold
// its bytes, or its characters and the state of one half converted (which
// zeros put back to the initial state). As far as this C library lets it
// be known: musl's accessors reach only the bytes not yet read.
StreamSpans stream_memory(const std::FILE *stream) noexcept;

// ---- Input -------------------------------------------------------------

// The parts of stream_memory() that stdio has filled with input, unread
// or not: what tests look through for bytes that should not be there.
StreamSpans filled_input(const std::FILE *stream) noexcept;

// Bytes the stream has buffered and not yet handed out, ungetc's included.
std::size_t buffered_input(const std::FILE *stream) noexcept;

// Hands out up to length of those bytes into out, as fread would, without
// reading the descriptor, and returns how many. handed_out then names the
// memory in which stdio still holds bytes it has handed out, these among
// them, for the caller to wipe; the stream no longer trusts the file
// offsets its buffer held.
std::size_t take_buffered_input(std::FILE *stream, char *out, std::size_t length,
                                StreamSpans &handed_out) noexcept;

// Forgets everything the stream holds for input. Its memory is left as it
// is: the caller wipes stream_memory() first.
void discard_input(std::FILE *stream) noexcept;

// ---- Output ------------------------------------------------------------

// Whether what the program wrote waits where only stdio can write it out:
// as characters to convert (glibc's wide streams), or as bytes that this
// C library's accessors do not reach (musl's), rather than as bytes
// pending_output() names.
bool holds_characters(const std::FILE *stream) noexcept;

// Has stdio convert the characters the stream holds, or write its pending
// bytes, to sink (a file) instead of the stream's descriptor. False when
// stdio failed.
bool convert_characters_into(std::FILE *stream, int sink) noexcept;

// Hands to stdio's own flush the bytes the program left in the stream's
// buffer where this C library keeps them out of pending_output()'s reach
// (musl). False when that flush failed.
bool flush_unreachable_output(std::FILE *stream) noexcept;

// The bytes the program left in the stream's buffer, for the caller to
// write before its own; then forget_pending_output().
std::string_view pending_output(const std::FILE *stream) noexcept;
void forget_pending_output(std::FILE *stream) noexcept;

// After bytes went to the stream's descriptor without stdio, the file
// offset stdio may keep (from an fseek, say) is stale: forgotten, ftell
// asks the descriptor.
void forget_offset(std::FILE *stream) noexcept;

} // namespace vq::io
