// Sixteen bytes handled at once, for the transforms' common case: a block in
// which nothing needs more than a byte-for-byte copy. GCC and Clang turn the
// vector type into SSE2 on x86_64 and NEON on AArch64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velquarin {

using ByteBlock = unsigned char __attribute__((vector_size(16)));
// A lane is all ones where a comparison held, zero elsewhere.
using LaneMask = ByteBlock;

constexpr std::size_t kBlockSize = sizeof(ByteBlock);

inline ByteBlock load_block(const unsigned char *in) noexcept
{
    ByteBlock block;
    std::memcpy(&block, in, sizeof block);
    return block;
}

inline void store_block(char *out, ByteBlock block) noexcept
{
    std::memcpy(out, &block, sizeof block);
}

inline ByteBlock splat(unsigned char c) noexcept
{
    return ByteBlock{} + c;
}

inline LaneMask lanes_equal(ByteBlock block, unsigned char c) noexcept
{
    return reinterpret_cast<LaneMask>(block == splat(c));
}

// Lanes whose byte lies in [low, low + count).
inline LaneMask lanes_in_range(ByteBlock block, unsigned char low, unsigned char count) noexcept
{
    return reinterpret_cast<LaneMask>(block - splat(low) < splat(count));
}

// Lane i of the result is replacement where mask lane i is set, else block.
inline ByteBlock replace_lanes(ByteBlock block, LaneMask mask, unsigned char replacement) noexcept
{
    return (block & ~mask) | (splat(replacement) & mask);
}

inline std::uint64_t low_half(LaneMask mask) noexcept
{
    std::uint64_t half;
    std::memcpy(&half, &mask, sizeof half);
    return half;
}

inline std::uint64_t high_half(LaneMask mask) noexcept
{
    std::uint64_t half;
    std::memcpy(&half, reinterpret_cast<const unsigned char *>(&mask) + 8, sizeof half);
    return half;
}

inline bool any_lane(LaneMask mask) noexcept
{
    return (low_half(mask) | high_half(mask)) != 0;
}

// Index of the first set lane; the mask must have one.
inline std::size_t first_lane(LaneMask mask) noexcept
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane order assumes little endian");
    const std::uint64_t low = low_half(mask);
    if (low != 0)
        return static_cast<std::size_t>(__builtin_ctzll(low)) / 8;
    return 8 + static_cast<std::size_t>(__builtin_ctzll(high_half(mask))) / 8;
}

} // namespace velquarin
