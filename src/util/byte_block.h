/* SPDX-License-Identifier: ISC */
// Sixteen bytes handled at once, for the transforms' common case: a block in
// which nothing needs more than a byte-for-byte copy. GCC and Clang turn the
// vector type into SSE2 on x86, NEON on Arm, AltiVec/VSX on POWER and the
// vector facility on IBM Z.
//
// Without a vector unit (Debian's i386, armel, armhf, mipsel, mips64el and
// s390x baselines) the compiler would emulate each sixteen-byte operation
// in general registers, lane by lane, which costs more than the plain
// table-driven byte loops that every transform has for its tail: there
// VELQUARIN_BYTE_BLOCKS is 0 and those loops do all the work. Defining it
// on the command line chooses either path on any target.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef VELQUARIN_BYTE_BLOCKS
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VX__)
#define VELQUARIN_BYTE_BLOCKS 1
#else
#define VELQUARIN_BYTE_BLOCKS 0
#endif
#endif

#if VELQUARIN_BYTE_BLOCKS && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

// Shift that puts a byte at the given offset of a word's memory image, on
// either byte order: for words that are stored whole.
template <typename Word> constexpr unsigned memory_byte_shift(std::size_t offset) noexcept
{
    const std::size_t index =
        std::endian::native == std::endian::little ? offset : sizeof(Word) - 1 - offset;
    return static_cast<unsigned>(8 * index);
}

#if VELQUARIN_BYTE_BLOCKS

using ByteBlock = unsigned char __attribute__((vector_size(16)));
// A lane is all ones where a comparison held, zero elsewhere.
using LaneMask = ByteBlock;

constexpr std::size_t kBlockSize = sizeof(ByteBlock);

[[gnu::always_inline]] inline ByteBlock load_block(const unsigned char *in) noexcept
{
    ByteBlock block;
    std::memcpy(&block, in, sizeof block);
    return block;
}

[[gnu::always_inline]] inline void store_block(char *out, ByteBlock block) noexcept
{
    std::memcpy(out, &block, sizeof block);
}

[[gnu::always_inline]] inline ByteBlock splat(unsigned char c) noexcept
{
    return ByteBlock{} + c;
}

[[gnu::always_inline]] inline LaneMask lanes_equal(ByteBlock block, unsigned char c) noexcept
{
    return reinterpret_cast<LaneMask>(block == splat(c));
}

// Lanes whose byte lies in [low, low + count), count at most 128. Shifting
// the range to start at -128 turns the test into one signed compare, which
// SSE2 and NEON have for bytes (an unsigned one costs two more steps).
[[gnu::always_inline]] inline LaneMask lanes_in_range(ByteBlock block, unsigned char low,
                                                      unsigned char count) noexcept
{
    using SignedBlock = signed char __attribute__((vector_size(16)));
    const auto shifted =
        reinterpret_cast<SignedBlock>(block + splat(static_cast<unsigned char>(0x80 - low)));
    const SignedBlock limit = SignedBlock{} + static_cast<signed char>(count - 128);
    return reinterpret_cast<LaneMask>(shifted < limit);
}

// Lanes at offsets below count, count at most 16.
[[gnu::always_inline]] inline LaneMask lanes_below(std::size_t count) noexcept
{
    using SignedBlock = signed char __attribute__((vector_size(16)));
    constexpr SignedBlock kOffsets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return reinterpret_cast<LaneMask>(kOffsets < SignedBlock{} + static_cast<signed char>(count));
}

// Lane i of the result is replacement where mask lane i is set, else block.
[[gnu::always_inline]] inline ByteBlock replace_lanes(ByteBlock block, LaneMask mask,
                                                      unsigned char replacement) noexcept
{
    return (block & ~mask) | (splat(replacement) & mask);
}

// The block with every lane that holds from holding to instead. SSE2 has no
// select: flipping the bits in which the two bytes differ takes two steps
// fewer than the three-step select replace_lanes() becomes there.
[[gnu::always_inline]] inline ByteBlock replace_byte(ByteBlock block, unsigned char from,
                                                     unsigned char to) noexcept
{
#if defined(__SSE2__)
    return block ^ (lanes_equal(block, from) & splat(static_cast<unsigned char>(from ^ to)));
#else
    return replace_lanes(block, lanes_equal(block, from), to);
#endif
}

// The sum of the lanes' bytes.
[[gnu::always_inline]] inline std::size_t sum_lanes(ByteBlock block) noexcept
{
#if defined(__SSE2__)
    // One instruction sums each half; GCC widens lane by lane instead.
    const __m128i halves = _mm_sad_epu8(reinterpret_cast<__m128i>(block), _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::size_t>(_mm_extract_epi16(halves, 4));
#else
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        sum += block[i];
    return sum;
#endif
}

// Bit i set where lane i (the byte at offset i in memory) is set: one word
// to test and scan, no branch per half of the block.
[[gnu::always_inline]] inline unsigned lane_bits(LaneMask mask) noexcept
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
#else
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, &mask, sizeof low);
    std::memcpy(&high, reinterpret_cast<const unsigned char *>(&mask) + 8, sizeof high);
    // The gather below wants lane i in byte i of the word, counted from the
    // least significant: the little-endian load order.
    if constexpr (std::endian::native == std::endian::big) {
        low = __builtin_bswap64(low);
        high = __builtin_bswap64(high);
    }
    // Gathers the top bit of each byte into the top byte of the product.
    constexpr std::uint64_t kTopBits = 0x8080808080808080u;
    constexpr std::uint64_t kGather = 0x0002040810204081u;
    return static_cast<unsigned>(((low & kTopBits) * kGather) >> 56 |
                                 ((high & kTopBits) * kGather) >> 56 << 8);
#endif
}

// Index of the lowest set bit; bits must not be zero.
[[gnu::always_inline]] inline std::size_t first_bit(unsigned bits) noexcept
{
    return static_cast<std::size_t>(__builtin_ctz(bits));
}

#endif // VELQUARIN_BYTE_BLOCKS

} // namespace vq
