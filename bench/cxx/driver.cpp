// SPDX-License-Identifier: ISC
// Calls one function of answer.h ROUNDS times, for callgrind:
// bench/cxx/run.sh counts only inside that function, and takes the difference
// between two numbers of rounds, so what the first calls cost once (stdio
// and GLib setting themselves up) drops out.
//   zero_cost_driver FUNCTION ROUNDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include "answer.h"

namespace {

constexpr char kBody[] = "name=Ada+Lovelace&topic=%3Canalytical+engines%3E&note=first+draft"
                         "&lang=en&ref=%2Fnotes%3Fid%3D7&x=1";
// A form value of typical length, with something for each transform.
constexpr char kText[] = "Ada Lovelace & <engines>: notes=\"first draft\" 100%";

// stdin holds the body again, from its start, for the next read.
void rewind_body()
{
    if (::lseek(STDIN_FILENO, 0, SEEK_SET) != 0)
        std::abort();
    __fpurge(stdin);
    std::clearerr(stdin);
}

void set_up_request()
{
    const int body = ::memfd_create("body", 0);
    const int null = ::open("/dev/null", O_WRONLY);
    if (body < 0 || null < 0 || ::write(body, kBody, sizeof kBody - 1) != sizeof kBody - 1 ||
        ::dup2(body, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0)
        std::abort();
    ::setenv("REQUEST_METHOD", "POST", 1);
    ::setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
    ::setenv("CONTENT_LENGTH", std::to_string(sizeof kBody - 1).c_str(), 1);
    ::unsetenv("QUERY_STRING");
}

// A copy of kText inside a longer buffer: a view of it ends in no NUL.
char g_longer[sizeof kText + 8];

struct Variant {
    const char *name; // the function callgrind counts
    void (*run)();
};

const Variant kVariants[] = {
    {"answer_request_c",
     [] {
         rewind_body();
         answer_request_c();
     }},
    {"answer_request_cxx",
     [] {
         rewind_body();
         answer_request_cxx();
     }},
    {"transform_c", [] { transform_c(kText); }},
    {"transform_cxx_c_string", [] { transform_cxx_c_string(kText); }},
    {"transform_cxx_std_string", [] { transform_cxx_std_string(); }},
    {"transform_cxx_view", [] { transform_cxx_view(g_longer, sizeof kText - 1); }},
};

} // namespace

int main(int argc, char **argv)
{
    const char *name = argc > 2 ? argv[1] : "";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 0;
    std::memcpy(g_longer, kText, sizeof kText - 1);
    std::memset(g_longer + sizeof kText - 1, 'x', sizeof g_longer - (sizeof kText - 1));
    set_up_request();
    keep_std_string(kText);
    for (const Variant &variant : kVariants) {
        if (std::strcmp(variant.name, name) != 0)
            continue;
        for (int i = 0; i < rounds; ++i)
            variant.run();
        return 0;
    }
    std::fprintf(stderr, "usage: zero_cost_driver FUNCTION ROUNDS\n");
    return 2;
}
