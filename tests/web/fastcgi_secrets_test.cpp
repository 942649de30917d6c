// SPDX-License-Identifier: ISC
// Nothing of one FastCGI request is left for the next: the responder serves
// request k with a secret in its query, cookie, body and answer, then
// request k+1, whose handler scans the whole process for the secret: every
// heap block released since the loop began and every block still held
// (support/release_audit), stdio's buffers, the environment, and the files
// on fds 0 and 1. The control build (VELQUARIN_FCGI_UNWIPED_CONTROL) leaves
// the transport's buffers unwiped, and there the same scan must find it.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "io/stdio_access.h"
#include "support/allocator_front.h"
#include "support/fastcgi_peer.h"
#include "support/release_audit.h"
#include "velquarin-web.h"
#include "velquarin.h"
#include "web/fastcgi_responder.h"

#ifndef VELQUARIN_FCGI_UNWIPED_CONTROL
#define VELQUARIN_FCGI_UNWIPED_CONTROL 0
#endif

namespace {

using namespace velquarin_test;

// A literal, so no heap copy of it exists in the child but the request's.
#define SECRET "Fq7-fastcgi-sekrit-Z3kW9"
constexpr const char kSecret[] = SECRET;

std::size_t hits_in(const char *bytes, std::size_t length)
{
    std::size_t hits = 0;
    const std::size_t n = sizeof kSecret - 1;
    for (std::size_t i = 0; i + n <= length; ++i)
        hits += std::memcmp(bytes + i, kSecret, n) == 0 ? 1 : 0;
    return hits;
}

std::size_t hits_in_file(int fd)
{
    char buffer[65536];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? hits_in(buffer, static_cast<std::size_t>(n)) : 0;
}

void arm_before_loop()
{
    audit_reset(kSecret);
    audit_arm();
}

// Request k echoes the secret through the core; request k+1 scans.
void handler()
{
    const char *query = std::getenv("QUERY_STRING");
    if (query != nullptr && std::strcmp(query, "scan") == 0) {
        audit_disarm();
        const AuditReport released = audit_report();
        const std::vector<AuditHit> live = audit_live_memory();
        std::size_t in_environment = 0;
        for (char **at = environ; *at != nullptr; ++at)
            in_environment += hits_in(*at, std::strlen(*at));
        // stderr's buffer is not in the audit's list.
        std::size_t in_stderr = 0;
        const vq::io::StreamSpans spans = vq::io::stream_memory(stderr);
        for (std::size_t i = 0; i < spans.count; ++i)
            in_stderr += hits_in(spans.spans[i].begin, spans.spans[i].length);
        const std::size_t on_fds = hits_in_file(0) + hits_in_file(1) + hits_in_file(2);
        cgi_response_print("Content-Type: text/plain\r\n\r\nreleased=%zu live=%zu env=%zu "
                           "stderr=%zu fds=%zu releases=%zu overflowed=%d\n",
                           released.secret_hits.size(), live.size(), in_environment, in_stderr,
                           on_fds, released.releases, released.overflowed ? 1 : 0);
        return;
    }
    CgiRequest *request = nullptr;
    if (cgi_request_read(&request) != CGI_REQUEST_OK)
        return;
    cgi_request_parse(request);
    cgi_response_print_content_type("text/plain");
    cgi_response_print_crlf();
    cgi_response_print_html_escaped(cgi_request_get_value(request, "b"));
    cgi_response_print_html_escaped(query);
    cgi_response_print_html_escaped(std::getenv("HTTP_COOKIE"));
    // The program's own stdio, and its stderr, hold it too.
    std::printf("%s\n", cgi_request_get_value(request, "b"));
    std::fprintf(stderr, "%s\n", cgi_request_get_value(request, "b"));
    cgi_request_free(request);
}

TEST(FastCgiSecrets, RequestKPlusOneFindsNothingOfRequestK)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    ASSERT_TRUE(allocator_front_in_path());
    ResponderOptions options;
    options.handler = handler;
    options.before_loop = arm_before_loop;
    ForkedResponder responder(options);
    ASSERT_TRUE(responder.started());

    const std::string body = "b=" SECRET "&pad=" + std::string(3000, 'x');
    const Params with_secret{{"REQUEST_METHOD", "POST"},
                             {"QUERY_STRING", "q=" SECRET},
                             {"HTTP_COOKIE", "session=" SECRET},
                             {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                             {"CONTENT_LENGTH", std::to_string(body.size())}};
    const int fd = responder.connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_bytes(fd, fcgi_request(1, with_secret, body, true, {100, 700, 5})));
    const Answer first = read_answer(fd, 1);
    ASSERT_TRUE(first.ended);
    // The secret really went through every channel.
    EXPECT_EQ(hits_in(first.out.data(), first.out.size()), 4u) << first.out;
    EXPECT_EQ(hits_in(first.err.data(), first.err.size()), 1u);

    ASSERT_TRUE(
        send_bytes(fd, fcgi_request(2, {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "scan"}}, "")));
    const Answer scan = read_answer(fd, 2);
    ::close(fd);
    ASSERT_TRUE(scan.ended);
    RecordProperty("scan", scan.out.substr(scan.out.find("released=")));
    int released = -1, live = -1, env = -1, in_stderr = -1, fds = -1, releases = -1,
        overflowed = -1;
    ASSERT_EQ(std::sscanf(scan.out.c_str(),
                          "Content-Type: text/plain\r\n\r\nreleased=%d live=%d env=%d stderr=%d "
                          "fds=%d releases=%d overflowed=%d",
                          &released, &live, &env, &in_stderr, &fds, &releases, &overflowed),
              7)
        << scan.out;
    EXPECT_EQ(overflowed, 0);
    EXPECT_GT(releases, 10) << "the scanner saw too few releases to prove anything";
    EXPECT_EQ(env, 0);
    EXPECT_EQ(in_stderr, 0);
    EXPECT_EQ(fds, 0);
    if (VELQUARIN_FCGI_UNWIPED_CONTROL) {
        // Unwiped params, input and answer buffers: found, live or released.
        EXPECT_GT(released + live, 0) << scan.out;
    } else {
        EXPECT_EQ(released, 0) << scan.out;
        EXPECT_EQ(live, 0) << scan.out;
    }
}

} // namespace
