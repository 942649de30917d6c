// SPDX-License-Identifier: ISC
// Times the multipart parse, each figure beside its baseline in the same
// run: memcpy of the same 4 MiB for one file part; ns per byte of the
// worst shapes from 256 KiB to 64 MiB (a linear parse keeps it flat); and
// a form of 1000 small fields, whose body is written to a file for Go's
// ReadForm (bench/web/multipart_go.go) to be timed on the same bytes.
//   multipart_speed [FORM_BODY_FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <velquarin-web.h>

#include "multipart_bodies.h"

namespace {

using velquarin_bench::multipart_body;
using velquarin_bench::Shape;
using Clock = std::chrono::steady_clock;

// The best of 7 timings, each of enough calls to take 50 ms: ns per call.
template <typename Call> double best_ns(Call call)
{
    std::size_t calls = 1;
    for (;;) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < calls; ++i)
            call();
        if (Clock::now() - start > std::chrono::milliseconds(50))
            break;
        calls *= 2;
    }
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < calls; ++i)
            call();
        const std::chrono::duration<double, std::nano> took = Clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(calls));
    }
    return best;
}

double parse_ns(const std::string &body, const VqMultipartLimits &limits, std::size_t want_parts)
{
    VqMultipart *multipart = nullptr;
    if (vq_multipart_parse_bytes(velquarin_bench::kMultipartType, body.data(), body.size(), &limits,
                                 &multipart) != VQ_OK ||
        vq_multipart_count(multipart) < want_parts) {
        std::fprintf(stderr, "multipart_speed: a benchmark body did not parse\n");
        std::exit(1);
    }
    vq_multipart_free(multipart);
    return best_ns([&] {
        VqMultipart *m = nullptr;
        vq_multipart_parse_bytes(velquarin_bench::kMultipartType, body.data(), body.size(), &limits,
                                 &m);
        vq_multipart_free(m);
    });
}

volatile char g_sink;

} // namespace

int main(int argc, char **argv)
{
    const VqMultipartLimits defaults = VQ_MULTIPART_LIMITS_DEFAULT;
    // The shapes at every size: no cap in the way.
    const VqMultipartLimits open = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};

    const std::string upload = multipart_body(Shape::one_file, 4u << 20);
    std::vector<char> copy(upload.size());
    const double memcpy_ns = best_ns([&] {
        std::memcpy(copy.data(), upload.data(), upload.size());
        g_sink = copy[copy.size() / 2];
    });
    const double upload_ns = parse_ns(upload, defaults, 1);
    std::printf("one_file_4MiB memcpy_ns %.0f parse_ns %.0f share_of_memcpy %.3f\n", memcpy_ns,
                upload_ns, memcpy_ns / upload_ns);

    const struct {
        const char *name;
        Shape shape;
    } shapes[] = {{"one_file", Shape::one_file},
                  {"tiny_parts", Shape::tiny_parts},
                  {"boundary_bytes", Shape::boundary_bytes},
                  {"long_header", Shape::long_header}};
    for (const auto &s : shapes) {
        for (std::size_t size = 256u << 10; size <= 64u << 20; size *= 4) {
            const std::string body = multipart_body(s.shape, size);
            const double ns = parse_ns(body, open, 1);
            std::printf("shape %s bytes %zu ns_per_byte %.4f\n", s.name, body.size(),
                        ns / static_cast<double>(body.size()));
        }
    }

    const std::string form = multipart_body(Shape::small_form, 0);
    std::printf("small_form_1000 bytes %zu parse_ns %.0f\n", form.size(),
                parse_ns(form, defaults, 1000));
    if (argc > 1) {
        std::FILE *file = std::fopen(argv[1], "wb");
        if (file == nullptr || std::fwrite(form.data(), 1, form.size(), file) != form.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "multipart_speed: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
