// SPDX-License-Identifier: ISC
// The three string transforms against memcpy of the same bytes and against
// GLib's nearest functions, warm (the output memory is reused run to run),
// and their cost per byte from 1/16 of the body limit to all of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "inputs.h"
#include "transform_peers.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

using Maker = std::string (*)(std::size_t);
using Transform = char *(*)(const char *);

void memcpy_warm(benchmark::State &state, Maker make)
{
    const std::string text = make(static_cast<std::size_t>(state.range(0)));
    std::vector<char> copy(text.size() + 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), text.c_str(), text.size() + 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Only the call is timed; its result is released outside the timed part,
// through the release its owner documents.
void run(benchmark::State &state, Maker make, Transform transform, void (*release)(char *))
{
    const std::string text = make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        char *result = transform(text.c_str());
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        release(result);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void decode(benchmark::State &s, Maker m)
{
    run(s, m, cgi_util_str_urldecode, cgi_util_zero_free_str);
}
void encode(benchmark::State &s, Maker m)
{
    run(s, m, cgi_util_str_urlencode, cgi_util_zero_free_str);
}
void html(benchmark::State &s, Maker m)
{
    run(s, m, cgi_util_str_htmlescape, cgi_util_zero_free_str);
}
void glib_decode(benchmark::State &s, Maker m)
{
    run(s, m, glib_unescape, glib_release);
}
void glib_encode(benchmark::State &s, Maker m)
{
    run(s, m, glib_escape, glib_release);
}
void glib_html(benchmark::State &s, Maker m)
{
    run(s, m, glib_markup, glib_release);
}

constexpr std::int64_t kLimit = kBodyLimit;

#define AT_LIMIT(fn, name, maker)                                                                  \
    BENCHMARK_CAPTURE(fn, name, maker)->Arg(kLimit)->Unit(benchmark::kMicrosecond)
#define ACROSS_SIZES(fn, name, maker)                                                              \
    BENCHMARK_CAPTURE(fn, name, maker)                                                             \
        ->RangeMultiplier(2)                                                                       \
        ->Range(kLimit / 16, kLimit)                                                               \
        ->Unit(benchmark::kMicrosecond)

AT_LIMIT(memcpy_warm, form, form_text);
AT_LIMIT(memcpy_warm, plain, plain_text);
AT_LIMIT(memcpy_warm, prose, prose);
ACROSS_SIZES(decode, form, form_text);
AT_LIMIT(decode, plain, plain_text);
AT_LIMIT(glib_decode, form, form_text);
ACROSS_SIZES(encode, prose, prose);
AT_LIMIT(glib_encode, prose, prose);
ACROSS_SIZES(html, prose, prose);
AT_LIMIT(glib_html, prose, prose);

} // namespace
} // namespace velquarin_bench

BENCHMARK_MAIN();
