// SPDX-License-Identifier: ISC
// The replaced allocator entry points. Fixed state only: free() and malloc()
// must not allocate, and nothing here may need a constructor to have run
// before the first malloc of the process.
#include "support/allocator_front.h"

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <malloc.h>

#if defined(__GLIBC__)
// glibc's own entry points: its dlsym may allocate, so it cannot find them.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
}
#endif

namespace velquarin_test {
namespace {

#if !defined(__GLIBC__)
// Elsewhere (musl) the C library's definitions are the next ones in the
// lookup order, and dlsym allocates nothing. Looked up at first use: the
// first malloc may come before any constructor.
template <typename Function> Function c_library(Function &cached, const char *name)
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return cached;
}

constinit void *(*g_malloc)(std::size_t) = nullptr;
constinit void *(*g_calloc)(std::size_t, std::size_t) = nullptr;
constinit void *(*g_realloc)(void *, std::size_t) = nullptr;
constinit void (*g_free)(void *) = nullptr;
constinit void *(*g_aligned_alloc)(std::size_t, std::size_t) = nullptr;

// musl's calloc and realloc are written on its malloc and free, which are
// ours: what they call while ours runs goes straight on, so that one call
// counts and is noted once. (A calloc of our own on musl's malloc would
// touch every page, where musl's clears only those not already zero.)
constinit thread_local int g_inside_c_library = 0;

class InsideCLibrary {
public:
    InsideCLibrary() { ++g_inside_c_library; }
    ~InsideCLibrary() { --g_inside_c_library; }
    InsideCLibrary(const InsideCLibrary &) = delete;
    InsideCLibrary &operator=(const InsideCLibrary &) = delete;
};

bool inside_c_library()
{
    return g_inside_c_library != 0;
}

void *__libc_malloc(std::size_t size)
{
    return c_library(g_malloc, "malloc")(size);
}

void *__libc_calloc(std::size_t count, std::size_t size)
{
    const InsideCLibrary inside;
    return c_library(g_calloc, "calloc")(count, size);
}

void *__libc_realloc(void *block, std::size_t size)
{
    const InsideCLibrary inside;
    return c_library(g_realloc, "realloc")(block, size);
}

void __libc_free(void *block)
{
    c_library(g_free, "free")(block);
}

void *libc_aligned_alloc(std::size_t alignment, std::size_t size)
{
    return c_library(g_aligned_alloc, "aligned_alloc")(alignment, size);
}
#else
constexpr bool inside_c_library()
{
    return false;
}
#endif

constinit const AllocatorObserver *g_observer = nullptr;
constinit bool g_zero_fill = false;
constinit std::size_t g_releases_through_front = 0;
constinit std::size_t g_allocations_until_refusal = 0; // 0: none refused
constinit bool g_refused = false;
constinit bool g_counting = true;
using RefusalNote = void (*)(const void *caller);
constinit RefusalNote g_on_refusal = nullptr;

// True for the one allocation that must fail.
bool refuse_this_allocation(const void *caller)
{
    if (!g_counting || g_allocations_until_refusal == 0 || --g_allocations_until_refusal != 0)
        return false;
    g_refused = true;
    if (g_on_refusal != nullptr)
        g_on_refusal(caller);
    return true;
}

void note_release(const void *block)
{
    ++g_releases_through_front;
    if (block != nullptr && g_observer != nullptr && g_observer->released != nullptr)
        g_observer->released(block, malloc_usable_size(const_cast<void *>(block)));
}

void note_allocation(const void *block, std::size_t size)
{
    if (block != nullptr && g_observer != nullptr && g_observer->allocated != nullptr)
        g_observer->allocated(block, size);
}

// Zeroes the block from offset to the end of its usable size.
void zero_from(void *block, std::size_t offset)
{
    const std::size_t usable = malloc_usable_size(block);
    if (offset < usable)
        std::memset(static_cast<unsigned char *>(block) + offset, 0, usable - offset);
}

} // namespace

void observe_allocator(const AllocatorObserver *observer) noexcept
{
    g_observer = observer;
}

bool allocator_front_in_path() noexcept
{
    // Called through pointers, as a caller elsewhere would: a direct call
    // within this file may be inlined and so never meet a replacement.
    void *(*volatile allocate)(std::size_t) = &malloc;
    void (*volatile release)(void *) = &free;
    const std::size_t before = g_releases_through_front;
    release(allocate(16));
    return g_releases_through_front != before;
}

void zero_fill_new_blocks(bool on) noexcept
{
    g_zero_fill = on;
}

void refuse_allocation(std::size_t nth) noexcept
{
    g_allocations_until_refusal = nth;
    g_refused = false;
}

bool allocation_refused() noexcept
{
    return g_refused;
}

void count_toward_refusal(bool on) noexcept
{
    g_counting = on;
}

void on_refusal(void (*refused)(const void *caller)) noexcept
{
    g_on_refusal = refused;
}

} // namespace velquarin_test

using velquarin_test::g_zero_fill;
using velquarin_test::inside_c_library;
using velquarin_test::note_allocation;
using velquarin_test::note_release;
using velquarin_test::refuse_this_allocation;
using velquarin_test::zero_from;
#if !defined(__GLIBC__)
using velquarin_test::__libc_calloc;
using velquarin_test::__libc_free;
using velquarin_test::__libc_malloc;
using velquarin_test::__libc_realloc;
#endif

extern "C" {

__attribute__((used, visibility("default"))) void free(void *block)
{
    if (!inside_c_library())
        note_release(block);
    __libc_free(block);
}

__attribute__((used, visibility("default"))) void *malloc(std::size_t size)
{
    if (inside_c_library())
        return __libc_malloc(size);
    if (refuse_this_allocation(__builtin_return_address(0)))
        return nullptr;
    void *block = __libc_malloc(size);
    if (g_zero_fill && block != nullptr)
        zero_from(block, 0);
    note_allocation(block, size);
    return block;
}

__attribute__((used, visibility("default"))) void *calloc(std::size_t count, std::size_t size)
{
    if (refuse_this_allocation(__builtin_return_address(0)))
        return nullptr;
    void *block = __libc_calloc(count, size);
    // calloc has checked count * size for overflow when it succeeded; the
    // slack past it is not promised to be zero.
    if (g_zero_fill && block != nullptr)
        zero_from(block, count * size);
    note_allocation(block, count * size);
    return block;
}

// The old block counts as released whether or not it moves: which of the
// two happens is only known afterwards, when its bytes are gone.
__attribute__((used, visibility("default"))) void *realloc(void *block, std::size_t size)
{
    if (refuse_this_allocation(__builtin_return_address(0)))
        return nullptr;
    const std::size_t kept = block != nullptr ? malloc_usable_size(block) : 0;
    note_release(block);
    void *moved = __libc_realloc(block, size);
    if (g_zero_fill && moved != nullptr)
        zero_from(moved, kept < size ? kept : size);
    note_allocation(moved, size);
    return moved;
}

#if !defined(__GLIBC__)
// musl refuses aligned allocations (GLib's slices among them) once malloc
// is replaced, unless aligned_alloc is too: its posix_memalign and memalign
// come here. Passed on as glibc's are, unobserved.
__attribute__((used, visibility("default"))) void *aligned_alloc(std::size_t alignment,
                                                                 std::size_t size)
{
    return velquarin_test::libc_aligned_alloc(alignment, size);
}
#endif

} // extern "C"
