// SPDX-License-Identifier: ISC
// The body stage on a 4 MiB POST against the floor of any exact read: a
// zero-filled buffer of the announced size, read(2) until it is full, and a
// wipe before release. Standard input is a memory file rewound before each
// run, so both read the same bytes from the page cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "velquarin.h"

namespace velquarin_bench {
namespace {

constexpr std::size_t kBodySize = 4 << 20;

int body_on_stdin(std::size_t size)
{
    const int fd = memfd_create("body", 0);
    const std::string body(size, 'a');
    if (fd < 0 || write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size()) ||
        dup2(fd, STDIN_FILENO) != STDIN_FILENO)
        std::abort();
    close(fd);
    return STDIN_FILENO;
}

void rewind_stdin()
{
    if (lseek(STDIN_FILENO, 0, SEEK_SET) != 0)
        std::abort();
}

void floor_read(benchmark::State &state)
{
    body_on_stdin(kBodySize);
    for (auto _ : state) {
        state.PauseTiming();
        rewind_stdin();
        state.ResumeTiming();
        auto *buffer = static_cast<char *>(std::calloc(kBodySize + 1, 1));
        std::size_t got = 0;
        while (got < kBodySize) {
            const ssize_t n = read(STDIN_FILENO, buffer + got, kBodySize - got);
            if (n <= 0)
                std::abort();
            got += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(buffer);
        explicit_bzero(buffer, kBodySize);
        std::free(buffer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBodySize));
}

void body_stage(benchmark::State &state)
{
    body_on_stdin(kBodySize);
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_LENGTH", std::to_string(kBodySize).c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        rewind_stdin();
        state.ResumeTiming();
        CgiRequest *request = nullptr;
        if (cgi_request_read(&request) != CGI_REQUEST_OK)
            std::abort();
        cgi_request_free(request);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBodySize));
}

BENCHMARK(floor_read)->Name("body_read/floor")->UseRealTime();
BENCHMARK(body_stage)->Name("body_read/cgi_request_read")->UseRealTime();

} // namespace
} // namespace velquarin_bench

BENCHMARK_MAIN();
