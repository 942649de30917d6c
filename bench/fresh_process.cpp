// SPDX-License-Identifier: ISC
// Figures that only a fresh process shows. Run with one mode:
//   fresh_process first <copy|decode|encode|html>
//       times the first call in this process on 4 MiB and prints nanoseconds;
//       "copy" is the baseline: malloc of fresh memory and memcpy into it
//   fresh_process parse <tiny|empty|realistic|escaped>
//       times one parse of a 4 MiB body in this process, in nanoseconds

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "inputs.h"
#include "request_fixture.h"
#include "transform_peers.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int first_call(std::string_view op)
{
    using Transform = char *(*)(const char *);
    Transform transform = nullptr;
    std::string text;
    if (op == "copy") {
        transform = copy_to_fresh;
        text = form_text(kBodyLimit);
    } else if (op == "decode") {
        transform = cgi_util_str_urldecode;
        text = form_text(kBodyLimit);
    } else if (op == "encode") {
        transform = cgi_util_str_urlencode;
        text = prose(kBodyLimit);
    } else if (op == "html") {
        transform = cgi_util_str_htmlescape;
        text = prose(kBodyLimit);
    } else {
        return 2;
    }
    const long long start = now_ns();
    char *result = transform(text.c_str());
    const long long elapsed = now_ns() - start;
    if (result == nullptr)
        return 1;
    std::printf("%lld\n", elapsed);
    cgi_util_zero_free_str(result);
    return 0;
}

std::string body_of_kind(std::string_view kind)
{
    if (kind == "tiny")
        return tiny_pairs(kBodyLimit);
    if (kind == "empty")
        return empty_pairs(kBodyLimit);
    if (kind == "realistic")
        return realistic_pairs(kBodyLimit);
    if (kind == "escaped")
        return escaped_value(kBodyLimit);
    return {};
}

int parse_once(std::string_view kind)
{
    const std::string body = body_of_kind(kind);
    if (body.empty())
        return 2;
    CgiRequest *request = request_with_body(body);
    const long long start = now_ns();
    cgi_request_parse(request);
    const long long elapsed = now_ns() - start;
    if (request->parsed_data == nullptr)
        return 1;
    std::printf("%lld\n", elapsed);
    cgi_request_free(request);
    return 0;
}

} // namespace
} // namespace velquarin_bench

int main(int argc, char **argv)
{
    using namespace velquarin_bench;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "first" && argc == 3)
        return first_call(argv[2]);
    if (mode == "parse" && argc == 3)
        return parse_once(argv[2]);
    std::fprintf(stderr, "usage: fresh_process first <copy|decode|encode|html> | "
                         "parse <tiny|empty|realistic|escaped>\n");
    return 2;
}
