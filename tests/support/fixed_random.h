/* SPDX-License-Identifier: ISC */
// A small xorshift generator with a fixed seed, so that tests drawing
// random texts draw the same texts on every run and every machine.
#pragma once

#include <cstdint>

namespace velquarin_test {

class FixedRandom {
public:
    // A number below bound, which must not be zero.
    std::uint32_t next(std::uint32_t bound)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % bound;
    }

private:
    std::uint32_t state_ = 2463534242U;
};

} // namespace velquarin_test
