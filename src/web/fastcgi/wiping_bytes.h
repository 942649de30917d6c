/* SPDX-License-Identifier: ISC */
// A growable byte store for request bytes (params, replies, the
// environment): it never uses realloc, which may move a block and leave
// its old bytes behind in freed memory, and wipes what it held before it
// reuses or releases it.
#pragma once

#include <cstddef>

namespace vq::fcgi {

class WipingBytes {
public:
    constexpr WipingBytes() noexcept = default;
    ~WipingBytes() { release(); }
    WipingBytes(const WipingBytes &) = delete;
    WipingBytes &operator=(const WipingBytes &) = delete;

    unsigned char *data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Appends count bytes; false, keeping what it had, when the store
    // would pass limit or memory is refused.
    bool append(const void *bytes, std::size_t count, std::size_t limit) noexcept;
    // Room for count more bytes at the end, or null; commit() takes them.
    unsigned char *reserve(std::size_t count, std::size_t limit) noexcept;
    void commit(std::size_t count) noexcept { size_ += count; }
    // Wipes the bytes held and empties the store, keeping its memory.
    void clear() noexcept;
    // Wipes the first count bytes away, moving the rest to the front.
    void drop_front(std::size_t count) noexcept;
    // Wipes and gives the memory back.
    void release() noexcept;

private:
    bool grow(std::size_t needed, std::size_t limit) noexcept;

    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace vq::fcgi
