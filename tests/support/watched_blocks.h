/* SPDX-License-Identifier: ISC */
// Heap blocks a test names before they go back to the allocator, and what
// each held at that moment. Fixed storage only: note_release() runs inside
// free(), from an allocator observer (support/allocator_front).
#pragma once

#include <cstddef>

namespace velquarin_test {

inline constexpr std::size_t kWatchedHeadBytes = 64;

struct WatchedBlock {
    const void *block = nullptr;
    std::size_t length = 0; // the bytes judged when it goes back
    bool released = false;
    bool zero = false;                          // all length bytes were zero then
    std::size_t usable = 0;                     // its malloc_usable_size then
    unsigned char head[kWatchedHeadBytes] = {}; // its first bytes then
};

template <std::size_t Capacity> class WatchedBlocks {
public:
    // The watch's index, or Capacity when the table is full (and
    // overflowed() says so from then on).
    std::size_t watch(const void *block, std::size_t length) noexcept
    {
        if (count_ == Capacity) {
            overflowed_ = true;
            return Capacity;
        }
        entries_[count_] = {};
        entries_[count_].block = block;
        entries_[count_].length = length;
        return count_++;
    }

    // For the release hook: settles every watch on block not settled yet,
    // reading the bytes while they are still the caller's.
    void note_release(const void *block, std::size_t usable) noexcept
    {
        for (std::size_t i = 0; i < count_; ++i) {
            WatchedBlock &w = entries_[i];
            if (w.block != block || w.released)
                continue;
            const auto *bytes = static_cast<const volatile unsigned char *>(block);
            w.released = true;
            w.usable = usable;
            w.zero = true;
            for (std::size_t b = 0; b < w.length; ++b) {
                if (b < kWatchedHeadBytes)
                    w.head[b] = bytes[b];
                w.zero = w.zero && bytes[b] == 0;
            }
        }
    }

    // The first watch on block, or null.
    const WatchedBlock *find(const void *block) const noexcept
    {
        for (std::size_t i = 0; i < count_; ++i) {
            if (entries_[i].block == block)
                return &entries_[i];
        }
        return nullptr;
    }

    const WatchedBlock &operator[](std::size_t index) const noexcept { return entries_[index]; }
    std::size_t size() const noexcept { return count_; }
    bool overflowed() const noexcept { return overflowed_; }

    void clear() noexcept
    {
        count_ = 0;
        overflowed_ = false;
    }

private:
    WatchedBlock entries_[Capacity] = {};
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

} // namespace velquarin_test
