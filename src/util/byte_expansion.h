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

#include "util/byte_block.h"
#include "util/wipe.h"

namespace velquarin {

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

// Writes what the n bytes at in become into out, which has room for exactly
// length bytes and a NUL.
template <typename Transform>
[[gnu::noinline]] void expand_into(const unsigned char *in, std::size_t n, char *out,
                                   [[maybe_unused]] std::size_t length) noexcept
{
    const unsigned char *const end = in + n;
#if VELQUARIN_BYTE_BLOCKS
    // Two blocks are stored whole per step, then each special byte in them is
    // written and the rest of the step stored again from just past it: what a
    // later byte overwrites was a guess. Two blocks go per step: in prose one
    // byte in thirty or fewer is special, and the loop over a step's special
    // bytes ends less often at an unforeseen count.
    //
    // Stores reach up to two blocks past the output written so far, which
    // later output overwrites. The loop runs while four blocks of input
    // remain to be read, which also leaves room enough when no byte becomes
    // less than one (the output never falls behind the input); otherwise,
    // only while a step's most output plus those two blocks still fits.
    constexpr bool kMayShrink = Transform::kShortest == 0;
    constexpr std::size_t kMostStepOutput = Transform::kLongest * 2 * kBlockSize;
    char *const out_end = out + length;
    while (static_cast<std::size_t>(end - in) >= 4 * kBlockSize &&
           (!kMayShrink ||
            static_cast<std::size_t>(out_end - out) >= kMostStepOutput + 2 * kBlockSize)) {
        const ByteBlock first = load_block(in);
        const ByteBlock second = load_block(in + kBlockSize);
        store_block(out, Transform::copy(first));
        store_block(out + kBlockSize, Transform::copy(second));
        const unsigned special_first = lane_bits(Transform::special_lanes(first));
        const unsigned special_second = lane_bits(Transform::special_lanes(second));
        std::uint32_t special = special_first | special_second << kBlockSize;
        std::size_t done = 0; // bytes of this step already written
        while (special != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(special));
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
        out += 2 * kBlockSize - done;
        in += 2 * kBlockSize;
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

} // namespace velquarin
