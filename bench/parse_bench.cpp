// SPDX-License-Identifier: ISC
// The form parser against the limit parser on the same 4 MiB bodies, and the
// parser's cost per byte from 1/16 of the limit to all of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_floor.h"
#include "inputs.h"
#include "limit_parser.h"
#include "request_fixture.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

using Maker = std::string (*)(std::size_t);

// The limit parser writes into its text, so each run gets a fresh copy,
// made outside the timed part; the pair array is allocated once.
void limit(benchmark::State &state, Maker make)
{
    const std::string body = make(static_cast<std::size_t>(state.range(0)));
    std::vector<char> text(body.size() + 1);
    std::vector<LimitPair> pairs(body.size() / 2 + 1);
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(text.data(), body.data(), body.size());
        text[body.size()] = '\0';
        state.ResumeTiming();
        count = limit_parse(text.data(), body.size(), pairs.data(), pairs.size());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = static_cast<double>(count);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// cgi_request_parse alone is timed; the record (and with it every pair) is
// made and released outside the timed part.
void velquarin(benchmark::State &state, Maker make)
{
    const std::string body = make(static_cast<std::size_t>(state.range(0)));
    unsigned count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CgiRequest *request = request_with_body(body);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cgi_request_parse(request));
        state.PauseTiming();
        count = g_list_length(request->parsed_data);
        cgi_request_free(request);
        state.ResumeTiming();
    }
    state.counters["pairs"] = count;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// What any parser that keeps the library's records must spend, and nothing
// else: the allocations of floor_list, timed as the velquarin benchmark
// times the parser. The record is made, and the list released through it as
// the parser's caller releases a parse (cgi_request_free: every key and
// value wiped, then freed), outside the timed part. The list is checked
// once to be the one the parser makes.
void allocation_floor(benchmark::State &state, Maker make)
{
    const std::string body = make(static_cast<std::size_t>(state.range(0)));
    const RepeatedPair repeated = repeated_pair(body);
    if (repeated.count == 0) {
        state.SkipWithError("the floor needs a body of one repeated pair");
        return;
    }
    CgiRequest *parsed = request_with_body(body);
    cgi_request_parse(parsed);
    CgiRequest *built = request_with_body(body);
    built->parsed_data = floor_list(repeated);
    const bool same = same_pairs(parsed->parsed_data, built->parsed_data);
    cgi_request_free(parsed);
    cgi_request_free(built);
    if (!same) {
        state.SkipWithError("the floor's list differs from the parser's");
        return;
    }

    for (auto _ : state) {
        state.PauseTiming();
        CgiRequest *request = request_with_body(body);
        state.ResumeTiming();
        GList *head = floor_list(repeated);
        benchmark::DoNotOptimize(head);
        state.PauseTiming();
        request->parsed_data = head;
        cgi_request_free(request);
        state.ResumeTiming();
    }
    state.counters["pairs"] = static_cast<double>(repeated.count);
}

constexpr std::int64_t kLimit = kBodyLimit;

BENCHMARK_CAPTURE(allocation_floor, tiny, tiny_pairs)->Arg(kLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(allocation_floor, empty, empty_pairs)->Arg(kLimit)->Unit(benchmark::kMillisecond);

#define PARSE_LADDER(name, maker)                                                                  \
    BENCHMARK_CAPTURE(velquarin, name, maker)                                                      \
        ->RangeMultiplier(2)                                                                       \
        ->Range(kLimit / 16, kLimit)                                                               \
        ->Unit(benchmark::kMillisecond)

#define PARSE_PAIR(name, maker)                                                                    \
    BENCHMARK_CAPTURE(limit, name, maker)->Arg(kLimit)->Unit(benchmark::kMillisecond);             \
    PARSE_LADDER(name, maker)

PARSE_PAIR(tiny, tiny_pairs);
PARSE_PAIR(empty, empty_pairs);
PARSE_PAIR(realistic, realistic_pairs);
PARSE_PAIR(escaped, escaped_value);
// Single values at the extremes of the decoder: nothing to change, and
// nothing but escapes.
PARSE_LADDER(long_value, long_value);
PARSE_LADDER(escape_run, escape_run);

} // namespace
} // namespace velquarin_bench

BENCHMARK_MAIN();
