// SPDX-License-Identifier: ISC
#include "web/fastcgi/wiping_bytes.h"

#include <cstdlib>
#include <cstring>

#include "util/wipe.h"

namespace vq::fcgi {

namespace {
constexpr std::size_t kFirstCapacity = 1024;

// The secrets test's control build leaves these bytes in place, to show
// that its scan finds what an unwiped buffer keeps.
void wipe_held(void *bytes, std::size_t count) noexcept
{
#if defined(VELQUARIN_FCGI_UNWIPED_CONTROL)
    static_cast<void>(bytes);
    static_cast<void>(count);
#else
    wipe(bytes, count);
#endif
}
} // namespace

// Doubles from the current capacity, or from 1024, and stops at limit: with limit 3000 and needed
// 2500 it goes 1024, 2048, 3000. Testing against limit / 2 keeps the doubling from overflowing.
// The first block is 1024 bytes even under a smaller limit, which bounds the bytes held and not
// the block.
bool WipingBytes::grow(std::size_t needed, std::size_t limit) noexcept
{
    if (needed <= capacity_)
        return true;
    if (needed > limit)
        return false;
    std::size_t capacity = capacity_ != 0 ? capacity_ : kFirstCapacity;
    while (capacity < needed)
        capacity = capacity > limit / 2 ? limit : capacity * 2;
    auto *grown = static_cast<unsigned char *>(std::malloc(capacity));
    if (grown == nullptr)
        return false;
    if (data_ != nullptr && size_ != 0)
        std::memcpy(grown, data_, size_);
    if (data_ != nullptr) {
        // The whole block is wiped, not just size_ bytes, since a caller may have written into
        // reserved room without committing it.
        wipe_held(data_, capacity_);
        std::free(data_);
    }
    data_ = grown;
    capacity_ = capacity;
    return true;
}

bool WipingBytes::append(const void *bytes, std::size_t count, std::size_t limit) noexcept
{
    // bytes must not point into this store: growing frees the old block before the copy below
    // reads from it.
    unsigned char *room = reserve(count, limit);
    if (room == nullptr)
        return false;
    if (count != 0)
        std::memcpy(room, bytes, count);
    commit(count);
    return true;
}

unsigned char *WipingBytes::reserve(std::size_t count, std::size_t limit) noexcept
{
    // Testing count first keeps limit - count from wrapping, and the second test keeps size_ +
    // count within limit. The pointer returned holds until the next growth or release.
    if (count > limit || size_ > limit - count || !grow(size_ + count, limit))
        return nullptr;
    // A store that never held a byte has no block yet.
    if (data_ == nullptr && !grow(1, limit == 0 ? 1 : limit))
        return nullptr;
    return data_ + size_;
}

void WipingBytes::clear() noexcept
{
    if (size_ != 0)
        wipe_held(data_, size_);
    size_ = 0;
}

void WipingBytes::drop_front(std::size_t count) noexcept
{
    if (count >= size_) {
        clear();
        return;
    }
    // The ranges may overlap, hence memmove. Dropping 3 of 10 bytes moves 7 to the front, then
    // wipes the last 3 places, which still hold old copies.
    std::memmove(data_, data_ + count, size_ - count);
    wipe_held(data_ + (size_ - count), count);
    size_ -= count;
}

void WipingBytes::release() noexcept
{
    if (data_ != nullptr) {
        wipe_held(data_, capacity_);
        std::free(data_);
    }
    // With the fields reset, a second release, such as the destructor's, does nothing.
    data_ = nullptr;
    size_ = capacity_ = 0;
}

} // namespace vq::fcgi
