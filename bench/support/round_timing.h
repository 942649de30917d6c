/* SPDX-License-Identifier: ISC */
// What the benchmarks that time one call at a time share: the clock, a
// barrier against the optimiser, the check for preemption, order statistics
// and the pinning to one CPU.
#pragma once

#include <vector>

namespace velquarin_bench {

long long now_ns();

// Makes the compiler assume the bytes at p are read: no copy or call whose
// result goes unused may be dropped or moved past the clock.
inline void keep(const void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// Involuntary context switches of this thread so far: a timing that spans
// one was cut by another program and is taken again.
long involuntary_switches();

long long median(std::vector<long long> v);

// The value below which a share q of the values lie (q from 0 to 1).
long long quantile(std::vector<long long> v, double q);

// Keeps this process, and the processes it starts, on one CPU: the last one
// it may use, unless VELQUARIN_BENCH_CPU names another. Returns the CPU, or
// -1 when it stays unpinned.
int pin_to_one_cpu();

// text as a count of rounds, or fallback when it is null or not positive.
int rounds_from(const char *text, int fallback);

} // namespace velquarin_bench
