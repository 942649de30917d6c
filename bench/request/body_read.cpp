// SPDX-License-Identifier: ISC
// The body stage on a 4 MiB POST against the floor of any exact read: a
// zero-filled buffer of the announced size, read(2) until it is full, and a
// wipe before release. Standard input is a memory file rewound, untimed,
// before each read, so both read the same bytes from the page cache. Each
// round reads once by each way in a shuffled order on one CPU; a read
// during which another program took the CPU is taken again. Figures are
// medians.
//   body_read [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "round_timing.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

constexpr std::size_t kBodySize = 4 << 20;

void body_on_stdin(std::size_t size)
{
    const int fd = memfd_create("body", 0);
    const std::string body(size, 'a');
    if (fd < 0 || write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size()) ||
        dup2(fd, STDIN_FILENO) != STDIN_FILENO)
        std::abort();
    close(fd);
}

void rewind_stdin()
{
    if (lseek(STDIN_FILENO, 0, SEEK_SET) != 0)
        std::abort();
}

void floor_read()
{
    auto *buffer = static_cast<char *>(std::calloc(kBodySize + 1, 1));
    if (buffer == nullptr)
        std::abort();
    std::size_t got = 0;
    while (got < kBodySize) {
        const ssize_t n = read(STDIN_FILENO, buffer + got, kBodySize - got);
        if (n <= 0)
            std::abort();
        got += static_cast<std::size_t>(n);
    }
    keep(buffer);
    explicit_bzero(buffer, kBodySize);
    std::free(buffer);
}

void body_stage()
{
    CgiRequest *request = nullptr;
    if (cgi_request_read(&request) != CGI_REQUEST_OK)
        std::abort();
    cgi_request_free(request);
}

struct Unit {
    const char *name;
    void (*read)();
    std::vector<long long> ns;
    int retaken = 0;
};

constexpr int kAttempts = 5;

void run(Unit &unit)
{
    for (int attempt = 1;; ++attempt) {
        rewind_stdin();
        const long switches = involuntary_switches();
        const long long start = now_ns();
        unit.read();
        const long long elapsed = now_ns() - start;
        if (involuntary_switches() == switches || attempt == kAttempts) {
            unit.ns.push_back(elapsed);
            return;
        }
        ++unit.retaken;
    }
}

} // namespace
} // namespace velquarin_bench

int main(int argc, char **argv)
{
    using namespace velquarin_bench;
    const int rounds = rounds_from(argc > 1 ? argv[1] : nullptr, 101);
    const int cpu = pin_to_one_cpu();
    body_on_stdin(kBodySize);
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_LENGTH", std::to_string(kBodySize).c_str(), 1);
    Unit units[] = {{"floor", floor_read, {}, 0}, {"velquarin", body_stage, {}, 0}};
    // Two untimed reads of each first: the allocator has then served and
    // taken back blocks of the body's size, as in any later round.
    for (int warm = 0; warm < 2; ++warm)
        for (Unit &unit : units) {
            rewind_stdin();
            unit.read();
        }
    std::vector<std::size_t> order = {0, 1};
    std::mt19937 shuffle(20261227u);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order)
            run(units[i]);
    }
    std::printf("# body: %zu-byte POST bodies, %d rounds, CPU %d; ns, medians and 10th and 90th "
                "percentiles; reads retaken after a preemption\n# body who median p10 p90 "
                "retaken\n",
                kBodySize, rounds, cpu);
    for (const Unit &unit : units)
        std::printf("body %s %lld %lld %lld %d\n", unit.name, median(unit.ns),
                    quantile(unit.ns, 0.1), quantile(unit.ns, 0.9), unit.retaken);
    return 0;
}
