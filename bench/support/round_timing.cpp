// SPDX-License-Identifier: ISC
// Clock, preemption check, order statistics and pinning for the one-call benchmarks.
#include "round_timing.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <sched.h>
#include <sys/resource.h>

namespace velquarin_bench {

long long now_ns()
{
    timespec t{};
    // The monotonic clock does not jump when the system time is set, so differences between two
    // calls stay usable as durations.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long involuntary_switches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

long long median(std::vector<long long> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count averages the two middle values in integer arithmetic, dropping any half: 1, 2,
    // 5, 9 gives 3.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long long quantile(std::vector<long long> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The index is rounded down, without interpolation: for 101 values, q = 0.1 picks index 10 and
    // q = 0.9 index 90.
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

int pin_to_one_cpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    int cpu = -1;
    // No break, so the highest allowed CPU number remains.
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed))
            cpu = i;
    if (const char *chosen = std::getenv("VELQUARIN_BENCH_CPU"); chosen != nullptr)
        cpu = std::atoi(chosen);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

int rounds_from(const char *text, int fallback)
{
    const int rounds = text != nullptr ? std::atoi(text) : fallback;
    // Text without a leading number reads as 0 and so also yields the fallback.
    return rounds > 0 ? rounds : fallback;
}

} // namespace velquarin_bench
