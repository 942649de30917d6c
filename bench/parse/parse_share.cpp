// SPDX-License-Identifier: ISC
// The parser timed one parse at a time, by the method of transform_share:
// against its allocation floor (allocation_floor.h) on the a=1& and =&
// bodies, and against the limit parser on realistic pairs and on one large
// escaped value, all 4 MiB. Every round runs each unit once in a shuffled
// order on one CPU; the record is made and released, and the limit
// parser's text restored, outside the timed part; a parse during which
// another program took the CPU is taken again. Figures are medians.
//   parse_share [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "allocation_floor.h"
#include "inputs.h"
#include "limit_parser.h"
#include "request_fixture.h"
#include "round_timing.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

enum class Who { kFloor, kParser, kLimit };

struct Body {
    const char *name;
    std::string text;
    RepeatedPair repeated; // for the floor only
};

struct Unit {
    Who who;
    Body *body;
    std::vector<long long> ns;
    int retaken = 0;
};

const char *name_of(Who who)
{
    return who == Who::kFloor ? "floor" : who == Who::kParser ? "velquarin" : "limit";
}

// Times one run of the unit; false when it was preempted.
bool run_once(Unit &unit, long long *ns)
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

} // namespace
} // namespace velquarin_bench

int main(int argc, char **argv)
{
    using namespace velquarin_bench;
    const int rounds = rounds_from(argc > 1 ? argv[1] : nullptr, 31);
    const int cpu = pin_to_one_cpu();
    Body bodies[] = {{"tiny", tiny_pairs(kBodyLimit), {}},
                     {"empty", empty_pairs(kBodyLimit), {}},
                     {"realistic", realistic_pairs(kBodyLimit), {}},
                     {"escaped", escaped_value(kBodyLimit), {}}};
    for (Body *body : {&bodies[0], &bodies[1]}) {
        body->repeated = repeated_pair(body->text);
        if (!floor_matches_parser(*body)) {
            std::fprintf(stderr, "parse_share: the floor's list for %s is not the parser's\n",
                         body->name);
            return 1;
        }
    }
    std::vector<Unit> units = {{Who::kFloor, &bodies[0], {}}, {Who::kParser, &bodies[0], {}},
                               {Who::kFloor, &bodies[1], {}}, {Who::kParser, &bodies[1], {}},
                               {Who::kLimit, &bodies[2], {}}, {Who::kParser, &bodies[2], {}},
                               {Who::kLimit, &bodies[3], {}}, {Who::kParser, &bodies[3], {}}};
    // One untimed run of each first, so that every later one finds the
    // allocator as the one before left it.
    for (Unit &unit : units) {
        long long ns = 0;
        run_once(unit, &ns);
    }
    std::vector<std::size_t> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 shuffle(20261226u);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order)
            run(units[i]);
    }
    std::printf("# parse: %zu-byte bodies, %d rounds, CPU %d; ns, medians and 10th and 90th "
                "percentiles; parses retaken after a preemption\n# parse who body median p10 "
                "p90 retaken\n",
                kBodyLimit, rounds, cpu);
    for (const Unit &unit : units)
        std::printf("parse %s %s %lld %lld %lld %d\n", name_of(unit.who), unit.body->name,
                    median(unit.ns), quantile(unit.ns, 0.1), quantile(unit.ns, 0.9), unit.retaken);
    return 0;
}
