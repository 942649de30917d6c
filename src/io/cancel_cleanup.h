/* SPDX-License-Identifier: ISC */
// What a cancelled thread leaves behind. read, write and poll are
// cancellation points, and the library, built without exceptions, runs no
// destructor when pthread_cancel unwinds a thread blocked in one: a stdio
// lock it holds would stay held for good, and a buffer of request bytes
// would stay unwiped. The C library's cleanup handlers, which need no
// exceptions (glibc's are set up with setjmp), run on that path as well.
#pragma once

#include <cstdio>

#include <pthread.h>

// The C library's macros call the cleanup through a pointer. Clang's check
// of such calls (-fsanitize=function) needs the C++ sanitizer runtime,
// which a C program linked with the sanitized library does not have.
#if defined(__clang__)
#define VQ_UNCHECKED_CALLBACKS __attribute__((no_sanitize("function")))
#else
#define VQ_UNCHECKED_CALLBACKS
#endif

namespace vq::io {

// Returns body(); if the thread is cancelled inside it, cleanup(arg) runs
// before the thread goes on unwinding. What cleanup reads must be reached
// through arg, not be body's own locals.
template <typename Body>
VQ_UNCHECKED_CALLBACKS auto run_with_cancel_cleanup(void (*cleanup)(void *), void *arg,
                                                    Body &&body) noexcept
{
    decltype(body()) result{};
    pthread_cleanup_push(cleanup, arg);
    // Nothing but the cleanup reads arg's object after a cancellation, so
    // the compiler could keep it in registers: this makes it see arg
    // escape, so the object is in memory at every call body makes.
    __asm__ __volatile__("" : : "r"(arg) : "memory");
    result = body();
    pthread_cleanup_pop(0);
    return result;
}

inline void unlock_stream(void *stream) noexcept
{
    funlockfile(static_cast<std::FILE *>(stream));
}

// Returns body() with stream locked; the lock goes on every way out.
template <typename Body> auto with_stream_locked(std::FILE *stream, Body &&body) noexcept
{
    flockfile(stream);
    auto result = run_with_cancel_cleanup(unlock_stream, stream, body);
    funlockfile(stream);
    return result;
}

} // namespace vq::io
