/* SPDX-License-Identifier: ISC */
// Replaces the C library's malloc, calloc, realloc and free in a test
// program (forwarding to glibc's own) so that the program can look at each
// block at the moment it goes back, with its bytes still intact.
#pragma once

#include <cstddef>

namespace velquarin_test {

// Both run inside the allocator: they must not allocate, and they see the
// blocks of every caller (the test framework's included).
struct AllocatorObserver {
    // A block about to go back to the C library: every free(), and the old
    // block of a realloc(), which may move it and leave its bytes behind in
    // freed memory. usable is its malloc_usable_size.
    void (*released)(const void *block, std::size_t usable);
    // A block just handed out by malloc, calloc or realloc, with the size
    // that was asked for.
    void (*allocated)(const void *block, std::size_t size);
};

// Installs the observer (null stops observing). Either hook may be null.
void observe_allocator(const AllocatorObserver *observer) noexcept;

// False when something else has taken over the program's malloc and free
// (valgrind does unless run with --soname-synonyms=somalloc=nouserintercepts):
// then no observer sees anything.
bool allocator_front_in_path() noexcept;

// While on, every new block is zero over its whole usable size, so bytes
// found in it at its release were written by the code that held it, not
// left by an earlier owner of the memory.
void zero_fill_new_blocks(bool on) noexcept;

// Makes the nth allocation from now (malloc, calloc or realloc; 1 is the
// next one) fail as if memory had run out; 0 refuses none. A refused
// realloc leaves its block as it was.
void refuse_allocation(std::size_t nth) noexcept;

// Whether the allocation that refuse_allocation() named has come and gone.
bool allocation_refused() noexcept;

// While off, allocations neither count toward refuse_allocation() nor are
// refused, so that a test can count the allocations of the code under test
// alone and keep its own. On by default.
void count_toward_refusal(bool on) noexcept;

// Called inside the refused allocation, before it returns null, with the
// address the allocation was called from (inside malloc's caller), so a
// test can tell whose allocation failed. It must not allocate. Null: none.
void on_refusal(void (*refused)(const void *caller)) noexcept;

} // namespace velquarin_test
