// SPDX-License-Identifier: ISC
// The UTF-8 form parse of a 4 MiB browser-encoded body against GLib's
// g_uri_parse_params on the same bytes, in interleaved rounds on one CPU:
// the median time of each, and the ratio of GLib's to ours. Each side
// also releases what it made (ours wipes it; GLib's does not).
//   form_speed [ROUNDS]     (default 31)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <glib.h>
#include <velquarin-web.h>

#include "realistic_form.h"

namespace {

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Takes its own copy, so sorting leaves the caller's samples in round order. An even count yields
// the upper middle: of four values, index 2, the third smallest. The vector must not be empty.
long long median(std::vector<long long> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr VqFormLimits kLimits = {1u << 20, 1u << 20, 4u << 20};

struct Timed {
    const char *name;
    bool (*run)(const CgiRequest &request);
    std::vector<long long> times;
};

bool ours(const CgiRequest &request)
{
    VqForm *form = nullptr;
    if (vq_form_parse(&request, &kLimits, &form) != VQ_OK)
        return false;
    // The count is tested first because on an empty form count - 1 would wrap around and index far
    // outside it. The last field's status stands for the parse having reached the end of the body.
    const bool whole = vq_form_count(form) != 0 &&
                       vq_form_field(form, vq_form_count(form) - 1)->status == VQ_FORM_FIELD_OK;
    vq_form_free(form);
    return whole;
}

bool ours_lossy(const CgiRequest &request)
{
    VqForm *form = nullptr;
    if (vq_form_parse_lossy(&request, &kLimits, &form) != VQ_OK)
        return false;
    vq_form_free(form);
    return true;
}

// The table owns its decoded names and values, so dropping the only reference frees them within
// the timed call.
bool glib(const CgiRequest &request)
{
    GError *error = nullptr;
    GHashTable *table = g_uri_parse_params(request.data, static_cast<gssize>(request.data_length),
                                           "&", G_URI_PARAMS_WWW_FORM, &error);
    if (table == nullptr) {
        std::fprintf(stderr, "form_speed: GLib refused the body: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    g_hash_table_unref(table);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that is not a number, which the check below turns into the usage
    // message.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: form_speed [ROUNDS]\n");
        return 2;
    }
    std::string body = velquarin_web_bench::realistic_form(4u << 20);
    CgiRequest request{};
    request.method = CGI_REQUEST_METHOD_POST;
    request.data_length = body.size();
    // The request only borrows the buffer, so body must stay alive and unresized until the last
    // run.
    request.data = body.data();
    request.query_str = const_cast<char *>("");

    std::vector<Timed> timed = {{"vq_form_parse", ours, {}},
                                {"vq_form_parse_lossy", ours_lossy, {}},
                                {"g_uri_parse_params", glib, {}}};
    for (Timed &t : timed) {
        if (!t.run(request)) // warm, and proves each parses the whole body
            return 1;
    }
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < timed.size(); ++k) {
            // The starting entry rotates by one each round: round 0 runs 0, 1, 2 and round 1 runs
            // 1, 2, 0, so no parser always follows the same point in a round.
            Timed &t = timed[(static_cast<std::size_t>(r) + k) % timed.size()];
            const long long start = now_ns();
            t.run(request);
            t.times.push_back(now_ns() - start);
        }
    }
    // Index 2 is the GLib entry of the list above; reordering that list means changing this too.
    const long long glib_ns = median(timed[2].times);
    std::printf("body_bytes=%zu rounds=%d\n", body.size(), rounds);
    for (const Timed &t : timed) {
        const long long ns = median(t.times);
        // A ratio above 1 means GLib took longer: 8 ms against 4 ms prints 2.00, and GLib's own
        // line prints 1.00.
        std::printf("%s median_ns=%lld ns_per_byte=%.3f glib_over_this=%.2f\n", t.name, ns,
                    static_cast<double>(ns) / static_cast<double>(body.size()),
                    static_cast<double>(glib_ns) / static_cast<double>(ns));
    }
    return 0;
}
