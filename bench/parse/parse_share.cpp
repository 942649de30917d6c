// SPDX-License-Identifier: ISC
// The parser timed one parse at a time, each on a body built once: against
// GLib's form parser (g_uri_parse_params), and, to show where its time
// goes, against its allocation floor (allocation_floor.h) on the a=1& and
// =& bodies and against the limit parser on every body, all 4 MiB; and
// alone from 256 KiB to 4 MiB, to show that its time grows with the body
// and no faster. Every round runs each unit once in a shuffled order on
// one CPU; the record is made and released, GLib's table released and the
// limit parser's text restored, outside the timed part; a parse during
// which another program took the CPU is taken again. Figures are medians.
//   parse_share peers [ROUNDS]    4 MiB bodies: one line per body and parser
//   parse_share ladder [ROUNDS]   256 KiB to 4 MiB: one line per body and size
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <malloc.h>

#include "allocation_floor.h"
#include "inputs.h"
#include "limit_parser.h"
#include "request_fixture.h"
#include "round_timing.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

enum class Who { kParser, kGlib, kFloor, kLimit };

struct Body {
    const char *name;
    std::string text;
    RepeatedPair repeated; // for the floor only
};

struct Unit {
    Who who;
    const Body *body;
    std::vector<long long> ns;
    int retaken = 0;
};

const char *name_of(Who who)
{
    switch (who) {
    case Who::kParser:
        return "velquarin";
    case Who::kGlib:
        return "glib";
    case Who::kFloor:
        return "floor";
    case Who::kLimit:
        return "limit";
    }
    return "?";
}

// Times one run of the unit; false when it was preempted.
bool run_once(const Unit &unit, long long *ns)
{
    const std::string &text = unit.body->text;
    if (unit.who == Who::kLimit) {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        std::vector<LimitPair> pairs(text.size() / 2 + 1);
        const long switches = involuntary_switches();
        const long long start = now_ns();
        const std::size_t count = limit_parse(copy.data(), text.size(), pairs.data(), pairs.size());
        keep(pairs.data());
        *ns = now_ns() - start;
        keep(&count);
        return involuntary_switches() == switches;
    }
    if (unit.who == Who::kGlib) {
        const long switches = involuntary_switches();
        const long long start = now_ns();
        GHashTable *params = g_uri_parse_params(text.data(), static_cast<gssize>(text.size()), "&",
                                                G_URI_PARAMS_WWW_FORM, nullptr);
        keep(params);
        *ns = now_ns() - start;
        const bool alone = involuntary_switches() == switches;
        if (params == nullptr) {
            std::fprintf(stderr, "parse_share: GLib refused the %s body\n", unit.body->name);
            std::exit(1);
        }
        g_hash_table_unref(params);
        return alone;
    }
    CgiRequest *request = request_with_body(text);
    const long switches = involuntary_switches();
    const long long start = now_ns();
    if (unit.who == Who::kFloor)
        request->parsed_data = floor_list(unit.body->repeated);
    else
        cgi_request_parse(request);
    keep(request->parsed_data);
    *ns = now_ns() - start;
    const bool alone = involuntary_switches() == switches;
    cgi_request_free(request);
    return alone;
}

constexpr int kAttempts = 5;

void run(Unit &unit)
{
    long long ns = 0;
    for (int attempt = 1; !run_once(unit, &ns) && attempt < kAttempts; ++attempt)
        ++unit.retaken;
    unit.ns.push_back(ns);
}

// One untimed run of each first, so that every later one finds the
// allocator as the one before left it; then rounds of every unit in a new
// shuffled order each time, so that a burst of load from elsewhere slows
// one round of every figure rather than all the rounds of one.
void measure(std::vector<Unit> &units, int rounds, unsigned seed)
{
    for (const Unit &unit : units) {
        long long ns = 0;
        run_once(unit, &ns);
    }
    std::vector<std::size_t> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 shuffle(seed);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order)
            run(units[i]);
    }
}

// The floor must build the very list the parser returns.
bool floor_matches_parser(const Body &body)
{
    CgiRequest *parsed = request_with_body(body.text);
    cgi_request_parse(parsed);
    CgiRequest *built = request_with_body(body.text);
    built->parsed_data = floor_list(body.repeated);
    const bool same =
        body.repeated.count != 0 && same_pairs(parsed->parsed_data, built->parsed_data);
    cgi_request_free(parsed);
    cgi_request_free(built);
    return same;
}

int peers(int rounds, int cpu)
{
    Body bodies[] = {{"tiny", tiny_pairs(kBodyLimit), {}},
                     {"empty", empty_pairs(kBodyLimit), {}},
                     {"realistic", realistic_pairs(kBodyLimit), {}},
                     {"escaped", escaped_value(kBodyLimit), {}}};
    std::vector<Unit> units;
    for (Body &body : bodies) {
        body.repeated = repeated_pair(body.text);
        for (const Who who : {Who::kParser, Who::kGlib, Who::kLimit})
            units.push_back({who, &body, {}, 0});
        // The floor is what many pairs' allocations cost; one pair's is a
        // copy of its value.
        if (body.repeated.count < 2)
            continue;
        if (!floor_matches_parser(body)) {
            std::fprintf(stderr, "parse_share: the floor's list for %s is not the parser's\n",
                         body.name);
            return 1;
        }
        units.push_back({Who::kFloor, &body, {}, 0});
    }
    measure(units, rounds, 20261226u);
    std::printf("# parse: %zu-byte bodies, %d rounds, CPU %d; ns, medians and 10th and 90th "
                "percentiles; parses retaken after a preemption\n# parse who body median p10 "
                "p90 retaken\n",
                kBodyLimit, rounds, cpu);
    for (const Unit &unit : units)
        std::printf("parse %s %s %lld %lld %lld %d\n", name_of(unit.who), unit.body->name,
                    median(unit.ns), quantile(unit.ns, 0.1), quantile(unit.ns, 0.9), unit.retaken);
    return 0;
}

int ladder(int rounds, int cpu)
{
    using Maker = std::string (*)(std::size_t);
    const std::pair<const char *, Maker> shapes[] = {
        {"tiny", tiny_pairs},       {"empty", empty_pairs},     {"realistic", realistic_pairs},
        {"escaped", escaped_value}, {"long_value", long_value}, {"escape_run", escape_run}};
    // Every block from the heap, which is never given back: a parse then
    // finds the allocator as it found it at any other size, and the time
    // per byte is the parser's, not how many of its blocks happened to come
    // from pages the kernel must fault in first.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 || mallopt(M_TRIM_THRESHOLD, -1) != 1) {
        std::fprintf(stderr, "parse_share: the allocator cannot be set up for the ladder\n");
        return 1;
    }
    std::vector<Body> bodies;
    for (const auto &[name, make] : shapes)
        for (std::size_t bytes = kBodyLimit / 16; bytes <= kBodyLimit; bytes *= 2)
            bodies.push_back({name, make(bytes), {}});
    std::vector<Unit> units;
    for (const Body &body : bodies)
        units.push_back({Who::kParser, &body, {}, 0});
    measure(units, rounds, 20261228u);
    std::printf("# ladder: %d rounds, CPU %d; ns, medians; parses retaken after a preemption\n"
                "# ladder body bytes median retaken\n",
                rounds, cpu);
    for (const Unit &unit : units)
        std::printf("ladder %s %zu %lld %d\n", unit.body->name, unit.body->text.size(),
                    median(unit.ns), unit.retaken);
    return 0;
}

} // namespace
} // namespace velquarin_bench

int main(int argc, char **argv)
{
    using namespace velquarin_bench;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const int rounds = rounds_from(argc > 2 ? argv[2] : nullptr, 21);
    if (mode != "peers" && mode != "ladder") {
        std::fprintf(stderr, "usage: parse_share peers [ROUNDS] | ladder [ROUNDS]\n");
        return 2;
    }
    const int cpu = pin_to_one_cpu();
    return mode == "peers" ? peers(rounds, cpu) : ladder(rounds, cpu);
}
