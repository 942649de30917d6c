// SPDX-License-Identifier: ISC
// The transforms as an outside observer times them: every call is timed
// alone with the monotonic clock, on an input built once, and its result
// released outside the timed part; the memcpy baseline is the
// fastest of three warm copies of the same input into a reused buffer, taken
// right before each call, in the same round. A round runs every case and
// both implementations (velquarin and GLib's nearest function) in a shuffled
// order; the process keeps to one CPU. Figures are medians over the rounds.
//   transform_share warm [ROUNDS]    4 MiB inputs: one line per case and implementation
//   transform_share sweep [ROUNDS]   4 KiB to 16 MiB: ns per byte, a table for the plot
//   transform_share fresh [ROUNDS]   first calls in fresh processes against GLib's
//                                    first call and a cold malloc+memcpy of the
//                                    same input
//   transform_share first UNIT       one such process (started by fresh)
//   transform_share marked [BYTES]   every call once inside a marked window, for an
//                                    instruction counter (qemu_insn_window.c)
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "inputs.h"
#include "insn_window.h"
#include "round_timing.h"
#include "transform_peers.h"
#include "velquarin.h"

extern char **environ;

namespace velquarin_bench {
namespace {

using Maker = std::string (*)(std::size_t);
using Transform = char *(*)(const char *);
using Release = void (*)(char *);

struct Case {
    const char *name;
    Maker make;
    Transform ours;
    Transform glib;
};

constexpr Case kCases[] = {
    {"decode_form", form_text, cgi_util_str_urldecode, glib_unescape},
    {"decode_plain", plain_text, cgi_util_str_urldecode, glib_unescape},
    {"encode_prose", prose, cgi_util_str_urlencode, glib_escape},
    {"html_prose", prose, cgi_util_str_htmlescape, glib_markup},
};
constexpr std::size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// One thing timed in a round: a case and who transforms it.
struct Unit {
    const Case *input;
    bool glib;
    Transform transform() const { return glib ? input->glib : input->ours; }
    Release release() const { return glib ? glib_release : cgi_util_zero_free_str; }
    const char *who() const { return glib ? "glib" : "velquarin"; }
};

std::vector<Unit> all_units()
{
    std::vector<Unit> units;
    for (const Case &c : kCases) {
        units.push_back({&c, false});
        units.push_back({&c, true});
    }
    return units;
}

// Each round times a unit's three copies and its call; small inputs are run
// `batch` times between two clock reads, so that the clock's own cost stays
// small beside them, and the figure is per call.
struct Samples {
    std::vector<long long> copy; // fastest of three copies, per call
    std::vector<long long> call;
    int retaken = 0; // timings cut by another program, taken again
};

// A unit preempted this often in a row is kept as it is.
constexpr int kAttempts = 5;

class Round {
public:
    Round(std::size_t bytes, std::size_t batch)
        : batch_(batch), target_(bytes + 1, 'x'), results_(batch)
    {
        for (const Case &c : kCases)
            inputs_.push_back(c.make(bytes));
    }

    // Returns false when another program took the CPU in between; the
    // figures are then kept only when `always` says so.
    bool run(const Unit &unit, Samples *samples, bool always = true)
    {
        const long switches = involuntary_switches();
        const std::string &text = inputs_[static_cast<std::size_t>(unit.input - kCases)];
        long long best = LLONG_MAX;
        for (int copy = 0; copy < 3; ++copy) {
            const long long start = now_ns();
            for (std::size_t i = 0; i < batch_; ++i) {
                std::memcpy(target_.data(), text.c_str(), text.size() + 1);
                keep(target_.data());
            }
            best = std::min(best, now_ns() - start);
        }
        const Transform transform = unit.transform();
        const long long start = now_ns();
        for (std::size_t i = 0; i < batch_; ++i) {
            results_[i] = transform(text.c_str());
            keep(results_[i]);
        }
        const long long elapsed = now_ns() - start;
        for (char *result : results_) {
            if (result == nullptr) {
                std::fprintf(stderr, "transform_share: %s %s failed\n", unit.who(),
                             unit.input->name);
                std::exit(1);
            }
            unit.release()(result);
        }
        const bool alone = involuntary_switches() == switches;
        if (samples != nullptr && (alone || always)) {
            const auto per_call = static_cast<long long>(batch_);
            samples->copy.push_back(best / per_call);
            samples->call.push_back(elapsed / per_call);
        }
        return alone;
    }

private:
    std::size_t batch_;
    std::vector<std::string> inputs_;
    std::vector<char> target_;
    std::vector<char *> results_;
};

// Runs every unit at every size in each round, in a new shuffled order each
// time, so that a burst of load from elsewhere slows one round of every
// figure rather than all the rounds of one. Two untimed runs of each come
// first: the allocator has then served and taken back blocks of every size
// the calls need, as in a warm process. Inputs of up to 256 KiB are run in
// batches of 256 KiB; at 4 MiB each call is timed alone.
std::vector<std::vector<Samples>> measure(const std::vector<std::size_t> &sizes, int rounds)
{
    const std::vector<Unit> units = all_units();
    std::vector<std::unique_ptr<Round>> at_size;
    for (std::size_t bytes : sizes)
        at_size.push_back(
            std::make_unique<Round>(bytes, std::max<std::size_t>(1, (256u << 10) / bytes)));
    for (int warm = 0; warm < 2; ++warm)
        for (auto &round : at_size)
            for (const Unit &unit : units)
                round->run(unit, nullptr);
    std::vector<std::vector<Samples>> samples(sizes.size(), std::vector<Samples>(units.size()));
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t size = 0; size < sizes.size(); ++size)
        for (std::size_t unit = 0; unit < units.size(); ++unit)
            order.emplace_back(size, unit);
    std::mt19937 shuffle(20261224u);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const auto &[size, unit] : order)
            for (int attempt = 1;
                 !at_size[size]->run(units[unit], &samples[size][unit], attempt == kAttempts);
                 ++attempt)
                ++samples[size][unit].retaken;
    }
    return samples;
}

int warm(int argc, char **argv, int cpu)
{
    const int rounds = rounds_from(argc > 2 ? argv[2] : nullptr, 201);
    const std::vector<Unit> units = all_units();
    const std::vector<Samples> samples = measure({kBodyLimit}, rounds).front();
    std::printf("# warm: %zu-byte inputs, %d rounds, CPU %d; ns, medians and the call's "
                "10th and 90th percentiles; timings retaken after a preemption\n",
                kBodyLimit, rounds, cpu);
    std::printf("# warm case who bytes memcpy call call_p10 call_p90 retaken\n");
    for (std::size_t i = 0; i < units.size(); ++i)
        std::printf("warm %s %s %zu %lld %lld %lld %lld %d\n", units[i].input->name, units[i].who(),
                    kBodyLimit, median(samples[i].copy), median(samples[i].call),
                    quantile(samples[i].call, 0.1), quantile(samples[i].call, 0.9),
                    samples[i].retaken);
    return 0;
}

int sweep(int argc, char **argv, int cpu)
{
    const int rounds = rounds_from(argc > 2 ? argv[2] : nullptr, 61);
    std::vector<std::size_t> sizes;
    for (std::size_t bytes = 4096; bytes <= (16u << 20); bytes *= 2)
        sizes.push_back(bytes);
    const std::vector<std::vector<Samples>> samples = measure(sizes, rounds);
    int retaken = 0;
    for (const auto &at_size : samples)
        for (const Samples &s : at_size)
            retaken += s.retaken;
    std::printf("# sweep: ns per byte, medians over %d rounds, CPU %d, %d timings retaken after a "
                "preemption; memcpy is the median of every unit's baseline\n# bytes memcpy",
                rounds, cpu, retaken);
    for (const Unit &unit : all_units())
        std::printf(" %s%s", unit.glib ? "glib_" : "", unit.input->name);
    std::printf("\n");
    for (std::size_t size = 0; size < sizes.size(); ++size) {
        std::vector<long long> copies;
        for (const Samples &s : samples[size])
            copies.insert(copies.end(), s.copy.begin(), s.copy.end());
        const auto per_byte = [bytes = sizes[size]](long long ns) {
            return static_cast<double>(ns) / static_cast<double>(bytes);
        };
        std::printf("%zu %.5f", sizes[size], per_byte(median(copies)));
        for (const Samples &s : samples[size])
            std::printf(" %.5f", per_byte(median(s.call)));
        std::printf("\n");
    }
    return 0;
}

const Case *find_case(std::string_view name)
{
    for (const Case &c : kCases)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The child of `fresh`: builds its input, then times exactly one call in a
// process that has done nothing else. "glib:CASE" is GLib's nearest
// function on the same input, "copy:CASE" strlen, malloc and memcpy, the
// work of a transform that changes nothing. Each writes its result into
// memory the allocator maps fresh for it, so all pay the same page faults.
int first(std::string_view unit)
{
    const bool copy = unit.starts_with("copy:");
    const bool glib = unit.starts_with("glib:");
    const Case *c = find_case(copy || glib ? unit.substr(5) : unit);
    if (c == nullptr)
        return 2;
    const std::string text = c->make(kBodyLimit);
    const Transform transform = copy ? copy_to_fresh : glib ? c->glib : c->ours;
    const long switches = involuntary_switches();
    const long long start = now_ns();
    char *result = transform(text.c_str());
    keep(result);
    const long long elapsed = now_ns() - start;
    if (result == nullptr)
        return 1;
    std::printf("%lld %d\n", elapsed, involuntary_switches() != switches);
    if (copy)
        std::free(result);
    else if (glib)
        glib_release(result);
    else
        cgi_util_zero_free_str(result);
    return 0;
}

// Runs this program as `first UNIT` and reads what it prints: the time, and
// whether another program took the CPU during it.
struct FirstCall {
    long long ns = -1;
    bool preempted = false;
};

FirstCall spawn_first(const std::string &unit)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string self = "/proc/self/exe", mode = "first", arg = unit;
    char *argv[] = {self.data(), mode.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char line[64] = {};
    std::size_t length = 0;
    while (length < sizeof line - 1) {
        const ssize_t got = read(out[0], line + length, sizeof line - 1 - length);
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    char *end = nullptr;
    const long long ns = std::strtoll(line, &end, 10);
    return {ns, std::strtol(end, nullptr, 10) != 0};
}

int fresh(int argc, char **argv, int cpu)
{
    const int rounds = rounds_from(argc > 2 ? argv[2] : nullptr, 61);
    std::vector<std::string> units;
    // Three units a case: the copy, ours and GLib's.
    for (const Case &c : kCases) {
        units.push_back(std::string("copy:") + c.name);
        units.emplace_back(c.name);
        units.push_back(std::string("glib:") + c.name);
    }
    std::vector<std::vector<long long>> samples(units.size());
    std::vector<std::size_t> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 shuffle(20261225u);
    int retaken = 0;
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order) {
            FirstCall call;
            for (int attempt = 1; attempt <= kAttempts; ++attempt, ++retaken) {
                call = spawn_first(units[i]);
                if (call.ns < 0) {
                    std::fprintf(stderr, "transform_share: first %s failed\n", units[i].c_str());
                    return 1;
                }
                if (!call.preempted || attempt == kAttempts)
                    break;
            }
            samples[i].push_back(call.ns);
        }
    }
    std::printf("# first: one call in a fresh process, %zu-byte input, %d rounds, CPU %d, %d "
                "processes run again after a preemption; ns, medians\n"
                "# first case cold_copy call glib\n",
                kBodyLimit, rounds, cpu, retaken);
    for (std::size_t i = 0; i < units.size(); i += 3)
        std::printf("first %s %lld %lld %lld\n", units[i + 1].c_str(), median(samples[i]),
                    median(samples[i + 1]), median(samples[i + 2]));
    return 0;
}

void window_mark(unsigned window, bool closes)
{
    const unsigned length = INSN_WINDOW_TAG | window << 1 | (closes ? 1u : 0u);
    // Descriptor -1: the call fails at once natively; a counter watches it.
    syscall(SYS_write, -1, static_cast<void *>(nullptr), static_cast<std::size_t>(length));
}

// Each window is run twice; the second sees a warm allocator, like `warm`.
int marked(int argc, char **argv)
{
    const std::size_t bytes =
        argc > 2 ? static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)) : kBodyLimit;
    std::vector<char> target(bytes + 1, 'x');
    unsigned window = 0;
    window_mark(window, false);
    window_mark(window, true);
    std::printf("window %u empty - %zu\n", window++, bytes);
    for (const Case &c : kCases) {
        const std::string text = c.make(bytes);
        for (int pass = 1; pass <= 2; ++pass) {
            window_mark(window, false);
            std::memcpy(target.data(), text.c_str(), text.size() + 1);
            keep(target.data());
            window_mark(window, true);
            std::printf("window %u memcpy %s %zu %d\n", window++, c.name, bytes, pass);
            for (const Unit unit : {Unit{&c, false}, Unit{&c, true}}) {
                window_mark(window, false);
                char *result = unit.transform()(text.c_str());
                keep(result);
                window_mark(window, true);
                std::printf("window %u %s %s %zu %d\n", window++, unit.who(), c.name, bytes, pass);
                if (result == nullptr)
                    return 1;
                unit.release()(result);
            }
        }
    }
    return 0;
}

} // namespace
} // namespace velquarin_bench

int main(int argc, char **argv)
{
    using namespace velquarin_bench;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "first" && argc == 3)
        return first(argv[2]);
    if (mode == "marked")
        return marked(argc, argv);
    const int cpu = pin_to_one_cpu();
    if (mode == "warm")
        return warm(argc, argv, cpu);
    if (mode == "sweep")
        return sweep(argc, argv, cpu);
    if (mode == "fresh")
        return fresh(argc, argv, cpu);
    std::fprintf(stderr, "usage: transform_share warm [ROUNDS] | sweep [ROUNDS] | fresh [ROUNDS] | "
                         "first [copy:]CASE | marked [BYTES]\n");
    return 2;
}
