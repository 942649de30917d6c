/* SPDX-License-Identifier: ISC */
// Milliseconds of the monotonic clock, for the bounds on stalled peers.
#pragma once

#include <cstdint>

#include <time.h>

namespace vq::fcgi {

inline std::int64_t monotonic_ms() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace vq::fcgi
