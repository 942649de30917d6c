/* SPDX-License-Identifier: ISC */
// Turning a text into a longer (or shorter) one, byte by byte, in a result
// sized exactly by a counting pass: the core that the URL encoder and the
// HTML escaper share. Each supplies only what its bytes become, as a record
// of static members:
//
//   kLongest               the most bytes that one input byte becomes
//   length(c)              how many bytes c becomes
//   write(out, c)          writes exactly what c becomes; returns the new end
//
// and, where VELQUARIN_BYTE_BLOCKS is 1, the same for a block at a time:
//
//   kShortest              the fewest bytes that one input byte becomes
//   lane_counts(block)     a count of each lane, at most kMostLaneCount, from
//                          which counted_length(bytes, count) tells the output
//                          length of bytes input bytes whose counts add up to
//                          count (the count may be the length itself)
//   special_lanes(block)   lanes that copy() does not write as they must be
//   copy(block)            what a block of none but ordinary bytes becomes
//   write_special(out, c)  writes what c becomes with one word store, which
//                          may reach up to eight bytes past out; returns the
//                          new end
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "util/byte_block.h"
#include "util/wipe.h"

namespace vq {

struct ExpandedText {
    char *text;         // malloc'd and NUL-terminated; null on failure
    std::size_t length; // bytes before the NUL
};

// The two passes stay out of line: inlined into expand(), where more values
// live across them, their loops lose registers on i386 that the scalar
// path's speed depends on.
template <typename Transform>
[[gnu::noinline]] std::size_t expanded_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t length = 0;
    std::size_t i = 0;
#if VELQUARIN_BYTE_BLOCKS
    // Two blocks a step; each lane's byte gains at most 2 * kMostLaneCount a
    // step, so it is added into the total before it can overflow.
    constexpr int kStepsPerSum = 255 / (2 * Transform::kMostLaneCount);
    std::size_t count = 0;
    while (n - i >= 2 * kBlockSize) {
        ByteBlock counts{};
        for (int s = 0; s < kStepsPerSum && n - i >= 2 * kBlockSize; ++s, i += 2 * kBlockSize)
            counts += Transform::lane_counts(load_block(in + i)) +
                      Transform::lane_counts(load_block(in + i + kBlockSize));
        count += sum_lanes(counts);
    }
    length = Transform::counted_length(i, count);
#endif
    for (; i < n; ++i)
        length += Transform::length(in[i]);
    return length;
}

#if VELQUARIN_BYTE_BLOCKS
// The writing pass goes by steps of two blocks. Each step's blocks are
// stored whole, then each special byte in them is written and the rest of
// the step stored again from just past it: what a later byte overwrites was
// a guess. Two blocks go per step: in prose one byte in thirty or fewer is
// special, and the loop over a step's special bytes ends less often at an
// unforeseen count.
constexpr std::size_t kStep = 2 * kBlockSize;

// How many of a step's special bytes are taken without asking whether
// there are that many. In prose the count changes from step to step past
// foreseeing, and on x86 cores a mispredicted loop exit costs more than
// writing a missing special byte's stand-in past the step, where the next
// step overwrites it. Elsewhere every instruction counts (the Arm figures
// are counts), so the loop there takes only the special bytes there are.
#if defined(__SSE2__)
inline constexpr std::size_t kUnaskedSpecials = 2;
#else
inline constexpr std::size_t kUnaskedSpecials = 0;
#endif

// A step's special bytes, one bit each, and the stand-ins' above them.
using SpecialBits = std::conditional_t<kUnaskedSpecials != 0, std::uint64_t, std::uint32_t>;

// Index of the lowest set bit; bits must not be zero.
[[gnu::always_inline]] inline std::size_t lowest_bit(SpecialBits bits) noexcept
{
    if constexpr (sizeof bits > sizeof(unsigned))
        return static_cast<std::size_t>(__builtin_ctzll(bits));
    else
        return static_cast<std::size_t>(__builtin_ctz(bits));
}

// How far past the output of a step its stores reach; the stand-ins are
// written from where the step's output ends.
template <typename Transform>
inline constexpr std::size_t kStepReach =
    kUnaskedSpecials == 0 ? kStep : kUnaskedSpecials - 1 + Transform::kLongest + kStep;

// How much input a step may read, from its start.
inline constexpr std::size_t kStepInput = kStep + kUnaskedSpecials + kStep;

template <typename Transform>
[[gnu::always_inline]] inline SpecialBits special_bits(ByteBlock first, ByteBlock second) noexcept
{
    return lane_bits(Transform::special_lanes(first)) |
           SpecialBits{lane_bits(Transform::special_lanes(second))} << kBlockSize;
}

// Whether steps steps may run on the input and output left. Stores reach
// kStepReach past the output written so far, which later output
// overwrites. A step runs while the input it may read remains, which also
// leaves room enough when no byte becomes less than one (the output never
// falls behind the input); otherwise, only while a step's most output plus
// that reach still fits.
template <typename Transform>
[[gnu::always_inline]] inline bool steps_fit(std::size_t steps, std::ptrdiff_t input_left,
                                             std::ptrdiff_t output_left) noexcept
{
    constexpr std::size_t kReach = kStepReach<Transform>;
    constexpr std::size_t kInput = kStepInput > kStep + kReach ? kStepInput : kStep + kReach;
    constexpr bool kMayShrink = Transform::kShortest == 0;
    return static_cast<std::size_t>(input_left) >= (steps - 1) * kStep + kInput &&
           (!kMayShrink ||
            static_cast<std::size_t>(output_left) >= steps * Transform::kLongest * kStep + kReach);
}

// Stores what the step of input at in, whose blocks are first and second,
// would become with no special byte, at out.
template <typename Transform>
[[gnu::always_inline]] inline void store_step(char *out, ByteBlock first, ByteBlock second) noexcept
{
    store_block(out, Transform::copy(first));
    store_block(out + kBlockSize, Transform::copy(second));
}

// Writes the special bytes that special marks in the step of input at in,
// whose store_step() output is at out, and the rest of the step after
// each; returns the end of the step's output.
template <typename Transform>
[[gnu::always_inline]] inline char *write_specials(const unsigned char *in, char *out,
                                                   SpecialBits special) noexcept
{
    std::size_t done = 0; // bytes of this step already written
    if constexpr (kUnaskedSpecials != 0) {
        // The first special bytes are taken as they come. Where the step has
        // fewer, the bytes from offset kStep on stand in for the missing
        // ones: a stand-in is written where the step's output ends, with the
        // rest of its step after it, and counts as one byte of output so
        // that the step still ends where it should.
        special |= static_cast<SpecialBits>(((std::uint64_t{1} << kUnaskedSpecials) - 1) << kStep);
        // Every load before the first store, which the compiler must
        // otherwise keep after it.
        std::size_t offset[kUnaskedSpecials];
        ByteBlock rest[kUnaskedSpecials][2];
#pragma GCC unroll 8
        for (std::size_t s = 0; s < kUnaskedSpecials; ++s) {
            offset[s] = lowest_bit(special);
            special &= special - 1;
            rest[s][0] = load_block(in + offset[s] + 1);
            rest[s][1] = load_block(in + offset[s] + 1 + kBlockSize);
        }
#pragma GCC unroll 8
        for (std::size_t s = 0; s < kUnaskedSpecials; ++s) {
            const std::size_t k = offset[s];
            char *const at = out + (k - done);
            char *const past = Transform::write_special(at, in[k]);
            done = k + 1;
            store_block(past, Transform::copy(rest[s][0]));
            store_block(past + kBlockSize, Transform::copy(rest[s][1]));
            out = k < kStep ? past : at + 1;
        }
        // What is left are the step's own bits or none, with the stand-ins'
        // above them.
        special &= static_cast<SpecialBits>((std::uint64_t{1} << kStep) - 1);
    }
    while (special != 0) {
        const std::size_t k = lowest_bit(special);
        special &= special - 1;
        // The loads come before the stores: the compiler cannot tell that
        // the stores leave the input alone, and would keep them in order.
        const ByteBlock rest_first = load_block(in + k + 1);
        const ByteBlock rest_second = load_block(in + k + 1 + kBlockSize);
        out = Transform::write_special(out + (k - done), in[k]);
        done = k + 1;
        store_block(out, Transform::copy(rest_first));
        store_block(out + kBlockSize, Transform::copy(rest_second));
    }
    // done passes the step by the stand-ins, each of which took one byte
    // of output.
    return out + (static_cast<std::ptrdiff_t>(kStep) - static_cast<std::ptrdiff_t>(done));
}
#endif

// Writes what the n bytes at in become into out, which has room for exactly
// length bytes and a NUL.
template <typename Transform>
[[gnu::noinline]] void expand_into(const unsigned char *in, std::size_t n, char *out,
                                   [[maybe_unused]] std::size_t length) noexcept
{
    const unsigned char *const end = in + n;
#if VELQUARIN_BYTE_BLOCKS
    char *const out_end = out + length;
    if constexpr (kUnaskedSpecials != 0) {
        // Two steps at a time, so that text without a special byte, where
        // the stand-ins would be all the work, skips them at a branch that
        // prose rarely takes: few of its 64-byte spans have no special byte.
        while (steps_fit<Transform>(2, end - in, out_end - out)) {
            const ByteBlock b0 = load_block(in);
            const ByteBlock b1 = load_block(in + kBlockSize);
            const ByteBlock b2 = load_block(in + 2 * kBlockSize);
            const ByteBlock b3 = load_block(in + 3 * kBlockSize);
            const SpecialBits special_first = special_bits<Transform>(b0, b1);
            const SpecialBits special_second = special_bits<Transform>(b2, b3);
            if ((special_first | special_second) == 0) {
                store_block(out, Transform::copy(b0));
                store_block(out + kBlockSize, Transform::copy(b1));
                store_block(out + 2 * kBlockSize, Transform::copy(b2));
                store_block(out + 3 * kBlockSize, Transform::copy(b3));
                out += 2 * kStep;
            } else {
                store_step<Transform>(out, b0, b1);
                out = write_specials<Transform>(in, out, special_first);
                store_step<Transform>(out, b2, b3);
                out = write_specials<Transform>(in + kStep, out, special_second);
            }
            in += 2 * kStep;
        }
    }
    while (steps_fit<Transform>(1, end - in, out_end - out)) {
        const ByteBlock first = load_block(in);
        const ByteBlock second = load_block(in + kBlockSize);
        store_step<Transform>(out, first, second);
        out = write_specials<Transform>(in, out, special_bits<Transform>(first, second));
        in += kStep;
    }
#endif
    for (; in < end; ++in)
        out = Transform::write(out, *in);
    *out = '\0';
}

// The n bytes at text transformed, in a result of exactly their length. Fails
// (a null text) when that length would exceed max_length, known before
// anything is allocated, or when no memory is left.
template <typename Transform>
ExpandedText expand(const char *text, std::size_t n, std::size_t max_length) noexcept
{
    // Room for the longest result and its NUL, without a size that wraps.
    if (n > (SIZE_MAX - 1) / Transform::kLongest)
        return {nullptr, 0};
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    const std::size_t length = expanded_length<Transform>(in, n);
    if (length > max_length)
        return {nullptr, 0};
    WipingBuffer result(length + 1);
    if (!result)
        return {nullptr, 0};
    expand_into<Transform>(in, n, result.get(), length);
    return {result.release(), length};
}

} // namespace vq
