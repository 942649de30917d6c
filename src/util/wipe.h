/* SPDX-License-Identifier: ISC */
// Zero-fill before release: the one way this library gives back memory that
// may have held request bytes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace vq {

// A fill the optimiser may not drop even though the block dies right after.
void wipe(void *buffer, std::size_t count) noexcept;

// Wipes count bytes of buffer, then releases it with g_free; null does nothing.
void wipe_and_free(void *buffer, std::size_t count) noexcept;

// Wipes strlen(text) bytes (the terminator is zero already), then releases.
void wipe_and_free_str(char *text) noexcept;

// A heap block being filled with request-derived bytes. Unless it is handed
// on with release(), it is wiped over its whole capacity and released, so no
// early return can leave plain text behind in freed memory. Allocated with
// malloc so that what it hands out is released like a strdup result.
class WipingBuffer {
public:
    explicit WipingBuffer(std::size_t capacity) noexcept
        : data_(static_cast<char *>(std::malloc(capacity))), capacity_(capacity)
    {}
    ~WipingBuffer()
    {
        if (data_ != nullptr)
            wipe_and_free(data_, capacity_);
    }

    WipingBuffer(const WipingBuffer &) = delete;
    WipingBuffer &operator=(const WipingBuffer &) = delete;

    explicit operator bool() const noexcept { return data_ != nullptr; }
    char *get() const noexcept { return data_; }
    char *release() noexcept { return std::exchange(data_, nullptr); }

    // For a cancelled thread, which runs no destructor: wipes and releases
    // the WipingBuffer at buffer.
    static void release_on_cancel(void *buffer) noexcept
    {
        auto *self = static_cast<WipingBuffer *>(buffer);
        wipe_and_free(self->release(), self->capacity_);
    }

private:
    char *data_;
    std::size_t capacity_;
};

} // namespace vq
