// SPDX-License-Identifier: ISC
// Faults around a FastCGI responder: a peer that leaves its answer unread
// on a full socket, a storm of signals without SA_RESTART, and every
// allocation of a whole request refused in turn. Each ends in a whole
// answer or an honest end of that request, and the loop goes on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fastcgi_peer.h"
#include "velquarin-web.h"
#include "velquarin.h"
#include "web/fastcgi_responder.h"

#if VELQUARIN_TEST_ALLOCATOR_FRONT
#include "support/allocator_front.h"
#endif

namespace {

using namespace velquarin_test;
using std::chrono::milliseconds;

// The body's pairs back, one line each, or the core's result; "big=N"
// in the query asks for N more lines.
void answer_body()
{
    CgiRequest *request = nullptr;
    const CgiRequestResult result = cgi_request_read(&request);
    cgi_response_print("Content-Type: text/plain\r\n\r\nresult=%d\n", static_cast<int>(result));
    if (request != nullptr) {
        cgi_request_parse(request);
        for (GList *link = cgi_request_get_parsed_data(request); link != nullptr;
             link = link->next) {
            const auto *pair = static_cast<const CgiRequestPair *>(link->data);
            cgi_response_print("%s=%s\n", pair->key != nullptr ? pair->key : "(null)",
                               pair->value != nullptr ? pair->value : "(null)");
        }
    }
    const char *query = std::getenv("QUERY_STRING");
    if (query != nullptr && std::strncmp(query, "big=", 4) == 0) {
        const long lines = std::atol(query + 4);
        for (long i = 0; i < lines; ++i)
            std::printf("line %07ld of the answer nobody reads\n", i);
    }
    cgi_request_free(request);
}

Params post(const std::string &body, const std::string &query = "")
{
    return {{"REQUEST_METHOD", "POST"},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
            {"CONTENT_LENGTH", std::to_string(body.size())},
            {"QUERY_STRING", query}};
}

std::string form_body(int number)
{
    return "first=" + std::to_string(number) + "&second=" + std::string(300, 's');
}

std::string wanted_answer(int number)
{
    return "Content-Type: text/plain\r\n\r\nresult=0\nfirst=" + std::to_string(number) +
           "\nsecond=" + std::string(300, 's') + "\n";
}

TEST(FastCgiFaults, FullSocketOfAPeerThatNeverReadsIsDropped)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    ResponderOptions options;
    options.handler = answer_body;
    options.timeout_ms = 300;
    ForkedResponder responder(options);
    ASSERT_TRUE(responder.started());
    const int silent = responder.connect();
    const int small = 4096;
    ::setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(send_bytes(silent, fcgi_request(1, post("a=1", "big=200000"), "a=1")));
    // The responder is stuck on the full socket until the timeout.
    const int next = responder.connect();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(send_bytes(next, fcgi_request(2, post(form_body(2)), form_body(2))));
    const Answer answer = read_answer(next, 2, milliseconds(5000));
    EXPECT_TRUE(answer.ended);
    EXPECT_EQ(answer.out, wanted_answer(2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
    EXPECT_TRUE(closes_within(silent, milliseconds(3000)));
    ::close(silent);
    ::close(next);
}

void interrupt(int)
{}

// A signal every 200 microseconds, without SA_RESTART, from before the
// first accept to the end.
void start_signal_storm()
{
    struct sigaction action {};
    action.sa_handler = interrupt;
    ::sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 200}, {0, 200}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
}

TEST(FastCgiFaults, SignalsWithoutRestartChangeNoAnswer)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    ResponderOptions options;
    options.handler = answer_body;
    options.before_loop = start_signal_storm;
    ForkedResponder responder(options);
    ASSERT_TRUE(responder.started());
    const int fd = responder.connect();
    for (int i = 0; i < 300; ++i) {
        const std::string body = form_body(i);
        // In small records, so the responder reads and waits often.
        ASSERT_TRUE(send_bytes(fd, fcgi_request(static_cast<std::uint16_t>(i + 1), post(body), body,
                                                true, {7, 11, 3})));
        const Answer answer = read_answer(fd, static_cast<std::uint16_t>(i + 1));
        ASSERT_TRUE(answer.ended) << i;
        ASSERT_EQ(answer.out, wanted_answer(i)) << i;
    }
    ::close(fd);
}

#if VELQUARIN_TEST_ALLOCATOR_FRONT
std::size_t g_refused_allocation = 0;

// The answer, where the core may have made a key or value NULL because its
// own allocation was refused (its documented result), shown as "(null)".
bool answer_or_nulls(const std::string &have, const std::string &want)
{
    std::size_t h = 0, w = 0;
    while (h < have.size() && w < want.size()) {
        const std::size_t h_end = have.find('\n', h);
        const std::size_t w_end = want.find('\n', w);
        if (h_end == std::string::npos || w_end == std::string::npos)
            return false;
        const std::string line = have.substr(h, h_end - h);
        if (line != want.substr(w, w_end - w) && line.find("(null)") == std::string::npos)
            return false;
        h = h_end + 1;
        w = w_end + 1;
    }
    return h == have.size() && w == want.size();
}

void refuse_one_allocation()
{
    refuse_allocation(g_refused_allocation);
}

// Every allocation from the first accept on, up to past the last one two
// requests make, refused in turn: each run gives the whole answer, or ends
// that request or its connection, or (when the core's GLib allocation is
// refused) ends the process as GLib does, or gives the core's NULL for a
// key or value its strdup could not make; a responder that goes on serves
// the next request.
TEST(FastCgiFaults, EveryAllocationOfAWholeRequestRefusedInTurn)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    ASSERT_TRUE(allocator_front_in_path());
    int whole = 0, nulls = 0, ended = 0, aborted = 0;
    for (std::size_t nth = 1; nth <= 80; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " refused");
        g_refused_allocation = nth;
        ResponderOptions options;
        options.handler = answer_body;
        options.before_loop = refuse_one_allocation;
        ForkedResponder responder(options);
        ASSERT_TRUE(responder.started());
        const int fd = responder.connect();
        ASSERT_TRUE(send_bytes(fd, fcgi_request(1, post(form_body(1)), form_body(1))));
        const Answer first = read_answer(fd, 1);
        const bool first_whole = first.ended && (first.out == wanted_answer(1) ||
                                                 answer_or_nulls(first.out, wanted_answer(1)));
        if (first.ended && first.out == wanted_answer(1)) {
            ++whole;
        } else if (first.ended && answer_or_nulls(first.out, wanted_answer(1))) {
            ++nulls;
        } else {
            // An honest end: no answer, or one the core cut short; never
            // bytes that are not the request's.
            EXPECT_EQ(wanted_answer(1).compare(0, first.out.size(), first.out), 0) << first.out;
            ++ended;
        }
        ::close(fd);
        const int again = responder.connect();
        if (again < 0 || !send_bytes(again, fcgi_request(2, post(form_body(2)), form_body(2)))) {
            ++aborted;
            continue;
        }
        const Answer second = read_answer(again, 2, milliseconds(3000));
        ::close(again);
        if (second.closed && !second.ended) {
            // The process ended: GLib's answer to a refused allocation.
            ++aborted;
            continue;
        }
        const bool second_whole = second.ended && (second.out == wanted_answer(2) ||
                                                   answer_or_nulls(second.out, wanted_answer(2)));
        // One allocation is refused: once it struck the first request, the
        // second is whole; else it may be the one that ends.
        if (!first_whole) {
            EXPECT_TRUE(second_whole) << second.out;
        } else if (!second_whole) {
            EXPECT_EQ(wanted_answer(2).compare(0, second.out.size(), second.out), 0) << second.out;
            ++ended;
        }
    }
    RecordProperty("whole", whole);
    RecordProperty("core_nulls", nulls);
    RecordProperty("ended", ended);
    RecordProperty("aborted", aborted);
    // The later refusals fall after both requests: those runs are whole.
    EXPECT_GT(whole, 0);
}
#endif

} // namespace
