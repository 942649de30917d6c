// SPDX-License-Identifier: ISC
// The FastCGI responder from the web server's side: a forked child serves
// the accept loop on a listening socket on its fd 0, and each test speaks
// the protocol to it, well and badly, record by record.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fastcgi_peer.h"
#include "velquarin-web.h"
#include "velquarin.h"
#include "web/fastcgi_responder.h"

#ifndef VELQUARIN_FCGI_RSS_DEFAULT
// Number of requests the resident set test sends when the environment gives none: with 20000, the
// first 2000 are warm-up.
#define VELQUARIN_FCGI_RSS_DEFAULT 20000
#endif
#ifndef VELQUARIN_FCGI_RSS_JUDGED
// At 0 the resident set test still sends its requests and checks that they end, but skips the
// memory limit.
#define VELQUARIN_FCGI_RSS_JUDGED 1
#endif

namespace {

using namespace velquarin_test;
using std::chrono::milliseconds;

// Answers with what the core read, what getenv sees, what is left on fd 0
// after the body, and with the program's own stdio between the core's
// lines; the query asks for stderr, a status or an exit.
void echo()
{
    CgiRequest *request = nullptr;
    const CgiRequestResult result = cgi_request_read(&request);
    // The core's output and the program's printf() alternate from here on. The answer must show
    // them in call order, which the exact comparison in the kept-connection test checks.
    cgi_response_print_status("200 OK");
    // The program's own stdio, waiting in stdout's buffer for the core.
    std::printf("X-Program: stdio\r\n");
    cgi_response_print_content_type("text/plain");
    cgi_response_print_crlf();
    cgi_response_print("result=%d\n", static_cast<int>(result));
    char extra[16];
    // Reads the descriptor itself, past any stdio buffer. A result of 0 is end of file: nothing of
    // the body, nor bytes beyond CONTENT_LENGTH, is left there.
    const ssize_t left = ::read(STDIN_FILENO, extra, sizeof extra);
    const char *query = std::getenv("QUERY_STRING");
    const char *cookie = std::getenv("HTTP_COOKIE");
    const char *startup = std::getenv("VQ_TEST_STARTUP");
    // A dash marks a variable that is not set, which keeps it apart from one set to an empty
    // value.
    cgi_response_print("query=%s\ncookie=%s\nstartup=%s\nafter-body=%d\n",
                       query != nullptr ? query : "-", cookie != nullptr ? cookie : "-",
                       startup != nullptr ? startup : "-", static_cast<int>(left));
    if (request != nullptr) {
        cgi_response_print("body=");
        // Written by length and not with %s, so a zero byte in the body would not cut it short.
        std::fwrite(cgi_request_get_data(request), 1,
                    static_cast<std::size_t>(cgi_request_get_data_length(request)), stdout);
        std::printf("\n");
    }
    std::printf("tail\n");
    // A missing query becomes an empty string, which matches none of the commands below.
    const std::string q = query != nullptr ? query : "";
    if (q.find("stderr") != std::string::npos)
        std::fprintf(stderr, "note %s\n", q.c_str());
    // rfind() with position 0 tests for a prefix: the command must open the query, while "stderr"
    // above may stand anywhere in it.
    if (q.rfind("status=", 0) == 0)
        vq_fcgi_set_exit_status(std::atoi(q.c_str() + 7));
    // Every line is eight bytes for counts up to ten million, so big=150000 adds 1,200,000 bytes
    // to the answer.
    if (q.rfind("big=", 0) == 0) {
        const long count = std::atol(q.c_str() + 4);
        for (long i = 0; i < count; ++i)
            std::printf("%07ld\n", i);
    }
    cgi_request_free(request);
    // Leaves from inside the handler, so no later vq_fcgi_accept() call in serve() finishes this
    // request. The exit itself has to get the answer out.
    if (q.rfind("exit=", 0) == 0)
        std::exit(std::atoi(q.c_str() + 5));
}

// The extra pairs follow the two fixed ones, in the order given.
Params get(const std::string &query, Params extra = {})
{
    Params params{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}};
    params.insert(params.end(), extra.begin(), extra.end());
    return params;
}

// The announced length is a parameter of its own, so a test can send more or fewer body bytes than
// it promises. QUERY_STRING must stay at index 3, where the resident set test replaces it.
Params post(const std::string &length)
{
    return {{"REQUEST_METHOD", "POST"},
            {"CONTENT_LENGTH", length},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
            {"QUERY_STRING", ""}};
}

// gtest builds a new fixture for every test, so each gets its own child, and a test that stops or
// kills its responder does not disturb the next.
class FastCgi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so the bodies can rely on
        // responder_.
        if (!forks_finish())
            GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
        ::setenv("VQ_TEST_STARTUP", "from-the-start", 1);
        ResponderOptions options;
        options.handler = echo;
        // Short, so that the tests with a stalled or silent peer end quickly, yet long enough for
        // the ordinary exchanges.
        options.timeout_ms = 400;
        options.max_body = 1 << 20;
        // The fork happens in this constructor. The child inherits VQ_TEST_STARTUP from the line
        // above, and the parent drops it afterwards. Requests are then expected to show
        // "startup=-": the environment of a request holds its own params, not those of the process
        // start.
        responder_ = std::make_unique<ForkedResponder>(options);
        ::unsetenv("VQ_TEST_STARTUP");
        ASSERT_TRUE(responder_->started());
    }

    int connect()
    {
        const int fd = responder_->connect();
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns an int.
        EXPECT_GE(fd, 0);
        return fd;
    }

    // A plain request on a new connection, as a check that the loop goes on.
    void expect_served(const std::string &query)
    {
        const int fd = connect();
        ASSERT_TRUE(send_bytes(fd, fcgi_request(1, get(query), "")));
        const Answer answer = read_answer(fd, 1);
        ::close(fd);
        EXPECT_TRUE(answer.ended);
        // The newline in the search string makes the whole query match, not just a query that
        // begins with this one.
        EXPECT_NE(answer.out.find("query=" + query + "\n"), std::string::npos) << answer.out;
    }

    // A pointer, because the options are only put together in SetUp(). Its destruction kills and
    // reaps a child that is still running.
    std::unique_ptr<ForkedResponder> responder_;
};

TEST_F(FastCgi, RequestsOnOneKeptConnectionEachSeeOnlyTheirOwn)
{
    const int fd = connect();
    for (int i = 0; i < 3; ++i) {
        const std::string query = "n=" + std::to_string(i);
        // Only the first request has a cookie. If its environment stayed for the second, that
        // answer would show "session=first" where a dash is expected.
        const Params cookie = i == 0 ? Params{{"HTTP_COOKIE", "session=first"}} : Params{};
        ASSERT_TRUE(send_bytes(
            fd, fcgi_request(static_cast<std::uint16_t>(i + 1), get(query, cookie), "")));
        const Answer answer = read_answer(fd, static_cast<std::uint16_t>(i + 1));
        ASSERT_TRUE(answer.ended) << i;
        EXPECT_EQ(answer.protocol_status, 0);
        EXPECT_EQ(answer.app_status, 0u);
        // Compared whole, so a stray byte from an earlier answer or a change of order between
        // stdio and core output fails the test. "body=" is empty as a GET request brings no stdin
        // content.
        const std::string want = "Status: 200 OK\r\nX-Program: stdio\r\nContent-Type: "
                                 "text/plain\r\n\r\nresult=0\nquery=" +
                                 query + "\ncookie=" + (i == 0 ? "session=first" : "-") +
                                 "\nstartup=-\nafter-body=0\nbody=\ntail\n";
        EXPECT_EQ(answer.out, want);
        EXPECT_EQ(answer.err, "");
    }
    ::close(fd);
}

// How one request is cut up on the wire: the largest content of a params and of a stdin record,
// and the padding bytes after each record.
struct FramingRow {
    std::size_t params_piece;
    std::size_t stdin_piece;
    unsigned char padding;
    bool one_byte_sends; // every byte in a send of its own
};

// gtest would print the rows' bytes, padding included.
void PrintTo(const FramingRow &row, std::ostream *out)
{
    *out << row.params_piece << "/" << row.stdin_piece << " bytes a record, padding "
         << int{row.padding} << (row.one_byte_sends ? ", a byte a send" : "");
}

class FastCgiFraming : public FastCgi, public ::testing::WithParamInterface<FramingRow> {};

TEST_P(FastCgiFraming, BodyIsExactlyContentLengthWhateverTheRecords)
{
    const FramingRow row = GetParam();
    std::string body;
    // The 700 pairs make 4790 bytes: ten of 5, ninety of 6 and six hundred of 7.
    for (int i = 0; i < 700; ++i)
        body += "k" + std::to_string(i) + "=v&";
    // 4785 bytes are announced. The last pair, "k699=v&", is cut to "k6", so both a lost byte and
    // an extra one would show at the end of the echoed body.
    const std::string announced = body.substr(0, body.size() - 5);
    const int fd = connect();
    // Five bytes past CONTENT_LENGTH: a server may send them, the core must
    // not see them.
    const std::string wire = fcgi_request(7, post(std::to_string(announced.size())), body, true,
                                          {row.params_piece, row.stdin_piece, row.padding});
    // With a send for every byte, even a record's eight-byte header can reach the responder in
    // pieces, and it must keep its place between reads.
    if (row.one_byte_sends) {
        for (const char c : wire)
            ASSERT_TRUE(send_bytes(fd, std::string(1, c)));
    } else {
        ASSERT_TRUE(send_bytes(fd, wire));
    }
    const Answer answer = read_answer(fd, 7);
    ::close(fd);
    ASSERT_TRUE(answer.ended);
    EXPECT_NE(answer.out.find("result=0\n"), std::string::npos) << answer.out.substr(0, 300);
    // Both halves count: the body is exactly the announced part, and the five bytes after it are
    // not readable on fd 0 either.
    EXPECT_NE(answer.out.find("after-body=0\nbody=" + announced + "\ntail\n"), std::string::npos);
}

// The rows include the extremes of the format: 65535 is the most content a record's 16-bit length
// can state, 255 the most padding its one-byte field can, and one byte the least content that does
// not end a stream.
INSTANTIATE_TEST_SUITE_P(Records, FastCgiFraming,
                         ::testing::Values(FramingRow{65535, 65535, 0, false},
                                           FramingRow{1, 1, 0, false}, FramingRow{3, 7, 1, false},
                                           FramingRow{5, 4096, 255, false},
                                           FramingRow{64, 13, 7, true}));

TEST_F(FastCgi, LongNamesAndValuesSpanRecords)
{
    // Name (305 bytes) and value (70000) are both over 127, so their lengths take the four-byte
    // form. The value is also longer than any one record can hold, and at 1000 bytes a record the
    // pair spans more than 70 of them.
    const std::string name = "HTTP_" + std::string(300, 'N');
    const std::string value(70000, 'v');
    const int fd = connect();
    Params params = get("long");
    params.emplace_back(name, value);
    // Placed after the long pair on purpose: the cookie comes out right only if the parser
    // consumed exactly the long name and value before it.
    params.emplace_back("HTTP_COOKIE", "after-the-long-one");
    ASSERT_TRUE(send_bytes(fd, fcgi_request(1, params, "", true, {1000, 1, 3})));
    const Answer answer = read_answer(fd, 1);
    ::close(fd);
    ASSERT_TRUE(answer.ended);
    EXPECT_NE(answer.out.find("cookie=after-the-long-one\n"), std::string::npos);
}

TEST_F(FastCgi, WithoutKeepConnTheConnectionEndsAfterTheAnswer)
{
    const int fd = connect();
    // The false clears the keep-connection flag in the begin record. The responder must then close
    // the socket itself, but after the end record, which is read first.
    ASSERT_TRUE(send_bytes(fd, fcgi_request(1, get("once"), "", false)));
    EXPECT_TRUE(read_answer(fd, 1).ended);
    EXPECT_TRUE(closes_within(fd, milliseconds(2000)));
    ::close(fd);
}

TEST_F(FastCgi, ManagementRecords)
{
    const int fd = connect();
    // A query lists the wanted names with empty values. NOT_A_VALUE is unknown and must be left
    // out of the result, not answered with an empty value.
    const std::string ask = fcgi_pairs({{"FCGI_MAX_CONNS", ""},
                                        {"FCGI_MAX_REQS", ""},
                                        {"FCGI_MPXS_CONNS", ""},
                                        {"NOT_A_VALUE", ""}});
    // Both records go out in one send, on id 0, which belongs to the connection and not to a
    // request. The replies are read in the same order.
    ASSERT_TRUE(send_bytes(fd, fcgi_record(kGetValues, 0, ask) + fcgi_record(42, 0, "xyz")));
    PeerRecord values, unknown;
    ASSERT_TRUE(read_record(fd, values));
    EXPECT_EQ(values.type, kGetValuesResult);
    EXPECT_EQ(values.id, 0);
    EXPECT_EQ(
        values.content,
        fcgi_pairs({{"FCGI_MAX_CONNS", "64"}, {"FCGI_MAX_REQS", "64"}, {"FCGI_MPXS_CONNS", "0"}}));
    ASSERT_TRUE(read_record(fd, unknown));
    EXPECT_EQ(unknown.type, kUnknownType);
    // The first byte, 0x2a, is 42, the type that was not understood, followed by seven reserved
    // zeros. The length is given because the string would otherwise end at the first zero.
    EXPECT_EQ(unknown.content, std::string("\x2a\0\0\0\0\0\0\0", 8));
    // The connection goes on.
    ASSERT_TRUE(send_bytes(fd, fcgi_request(3, get("after-management"), "")));
    EXPECT_TRUE(read_answer(fd, 3).ended);
    ::close(fd);
}

TEST_F(FastCgi, RefusedRolesSecondRequestsAndAborts)
{
    const int fd = connect();
    // An authorizer: refused, and the kept connection serves a responder.
    ASSERT_TRUE(send_bytes(fd, fcgi_begin(1, 2, true) + fcgi_record(kParams, 1, "") +
                                   fcgi_record(kStdin, 1, "")));
    // Role 2 is the authorizer, and protocol status 3 is the standard's answer for an unknown
    // role. The empty output shows that the handler did not run.
    Answer refused = read_answer(fd, 1);
    EXPECT_TRUE(refused.ended);
    EXPECT_EQ(refused.protocol_status, 3);
    EXPECT_EQ(refused.out, "");

    // A second request while the first is being read: FCGI_CANT_MPX_CONN
    // for it, and the first one still answered.
    std::string wire =
        fcgi_begin(5) + fcgi_begin(6) + fcgi_record(kParams, 5, fcgi_pairs(get("first-of-two")));
    ASSERT_TRUE(send_bytes(fd, wire));
    // The refusal of id 6 is read while id 5 is still incomplete, so it must be sent at once and
    // not held until the first request is done.
    const Answer second = read_answer(fd, 6);
    EXPECT_TRUE(second.ended);
    EXPECT_EQ(second.protocol_status, 1);
    // Params for the refused id may still be on their way when a server learns of the refusal.
    // They must be dropped without harm to request 5, which the two empty records then complete.
    ASSERT_TRUE(send_bytes(fd, fcgi_record(kParams, 6, "junk") + fcgi_record(kParams, 5, "") +
                                   fcgi_record(kStdin, 5, "")));
    const Answer first = read_answer(fd, 5);
    EXPECT_TRUE(first.ended);
    EXPECT_NE(first.out.find("query=first-of-two\n"), std::string::npos);

    // Aborted while its params arrive: ended, nothing run, and the
    // connection serves the next one.
    ASSERT_TRUE(send_bytes(fd, fcgi_begin(9) + fcgi_record(kParams, 9, fcgi_pairs(get("aborted"))) +
                                   fcgi_record(kAbort, 9, "")));
    const Answer aborted = read_answer(fd, 9);
    EXPECT_TRUE(aborted.ended);
    EXPECT_EQ(aborted.protocol_status, 0);
    // echo() prints for every request it handles, so an empty answer means that it was not called.
    EXPECT_EQ(aborted.out, "");
    ASSERT_TRUE(send_bytes(fd, fcgi_request(10, get("after-abort"), "")));
    const Answer after = read_answer(fd, 10);
    EXPECT_NE(after.out.find("query=after-abort\n"), std::string::npos);
    // The aborted request's params had already arrived. None of them may show up in the
    // environment of the next one.
    EXPECT_EQ(after.out.find("aborted"), std::string::npos);
    ::close(fd);
}

struct MalformedRow {
    // Also the suffix of the test's name, so it may hold letters and digits only, and must differ
    // from row to row.
    const char *name;
    std::string wire;
    bool then_close;     // the peer closes after sending it
    int protocol_status; // -1: the connection just ends
};

void PrintTo(const MalformedRow &row, std::ostream *out)
{
    *out << row.name;
}

// The bytes 80 01 00 00 are a four-byte length: the top bit marks the form, the rest is 65536. The
// 01 is the value's length, and just two bytes of the name follow. The literal is split before
// "ab" because a and b are hex digits and would join the escape. The empty record then ends the
// stream, so the rest of the name can no longer come.
std::string long_pair_past_record()
{
    // A name length of 0x10000 in a record of a few bytes.
    return fcgi_begin(1) +
           fcgi_record(kParams, 1,
                       std::string("\x80\x01\x00\x00\x01"
                                   "ab",
                                   7)) +
           fcgi_record(kParams, 1, "");
}

class FastCgiMalformed : public FastCgi, public ::testing::WithParamInterface<MalformedRow> {};

TEST_P(FastCgiMalformed, EndsThatConnectionAndTheLoopGoesOn)
{
    const MalformedRow &row = GetParam();
    const int fd = connect();
    ASSERT_TRUE(send_bytes(fd, row.wire));
    // Closes the sending half alone: the responder sees the end of input, while the test can still
    // watch for the connection's end.
    if (row.then_close) {
        ::shutdown(fd, SHUT_WR);
    }
    // Some input is refused with an end record that carries a status. Other input leaves no usable
    // request to answer, and the connection just closes.
    if (row.protocol_status >= 0) {
        const Answer answer = read_answer(fd, 1);
        EXPECT_TRUE(answer.ended);
        EXPECT_EQ(answer.protocol_status, row.protocol_status);
        EXPECT_EQ(answer.out, "");
    } else {
        EXPECT_TRUE(closes_within(fd, milliseconds(3000)));
    }
    ::close(fd);
    // Whatever happened to the first connection, the same child must still accept a new one and
    // answer it.
    expect_served("after-malformed");
}

// Sizes behind the truncated rows: a header is eight bytes, so the cut at 10 leaves two of six
// content bytes, and the cut at 5 ends inside the header itself. PeerGoneMidBody sends 4 of the
// 100 bytes it announced.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FastCgiMalformed,
    ::testing::Values(
        MalformedRow{"BadVersion", fcgi_record(kBegin, 1, std::string(8, '\0'), 0, 2), false, -1},
        MalformedRow{"TruncatedRecord",
                     fcgi_begin(1) + fcgi_record(kParams, 1, "abcdef").substr(0, 10), true, -1},
        MalformedRow{"TruncatedHeader", fcgi_begin(1).substr(0, 5), true, -1},
        MalformedRow{"PairPastItsStream", long_pair_past_record(), false, -1},
        MalformedRow{"ShortBeginBody", fcgi_record(kBegin, 1, "\x00\x01"), false, -1},
        MalformedRow{"StdinBeforeParamsEnd", fcgi_begin(1) + fcgi_record(kStdin, 1, "body"), false,
                     -1},
        MalformedRow{"SameIdBegunTwice", fcgi_begin(1) + fcgi_begin(1), false, -1},
        MalformedRow{"ParamsAboveTheCap",
                     fcgi_begin(1) +
                         [] {
                             std::string out;
                             // Five full records make 327675 bytes, with no empty record to end
                             // the params. The refusal, status 2 (overloaded), must therefore come
                             // from the size reached, not from the end of the stream.
                             for (int i = 0; i < 5; ++i)
                                 out += fcgi_record(kParams, 1, std::string(65535, 'p'));
                             return out;
                         }(),
                     false, 2},
        MalformedRow{"PeerGoneMidBody",
                     fcgi_begin(1) + fcgi_record(kParams, 1, fcgi_pairs(post("100"))) +
                         fcgi_record(kParams, 1, "") + fcgi_record(kStdin, 1, "half"),
                     true, -1}),
    [](const ::testing::TestParamInfo<MalformedRow> &row) { return row.param.name; });

TEST_F(FastCgi, StalledPeerIsDroppedAndHoldsUpNoOther)
{
    const int stalled = connect();
    // The pair announces a name of 12 bytes and nothing follows, so the responder is left waiting
    // in the middle of the params.
    ASSERT_TRUE(send_bytes(stalled, fcgi_begin(1) + fcgi_record(kParams, 1, "\x0c")));
    expect_served("while-another-stalls");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(closes_within(stalled, milliseconds(3000)));
    // Shows that the stalled peer was still connected while the other was served, and not dropped
    // at once. The bound is well below the 400 ms timeout because the clock starts after that
    // other request.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
    ::close(stalled);
}

TEST_F(FastCgi, StderrAndExitStatusGoIntoTheRequestsRecords)
{
    const int fd = connect();
    // One query sets off two commands in echo(): it contains "stderr" and it begins with
    // "status=", where atoi() stops at the ampersand and gives 3.
    ASSERT_TRUE(send_bytes(fd, fcgi_request(4, get("status=3&stderr"), "")));
    const Answer answer = read_answer(fd, 4);
    ::close(fd);
    ASSERT_TRUE(answer.ended);
    EXPECT_EQ(answer.app_status, 3u);
    EXPECT_EQ(answer.err, "note status=3&stderr\n");
    EXPECT_EQ(answer.out.find("note"), std::string::npos);
}

TEST_F(FastCgi, LargeAnswerArrivesWholeAndInOrder)
{
    const int fd = connect();
    ASSERT_TRUE(send_bytes(fd, fcgi_request(2, get("big=150000"), "")));
    const Answer answer = read_answer(fd, 2);
    ::close(fd);
    ASSERT_TRUE(answer.ended);
    // The five added characters step over "tail\n" itself, so the numbered lines start here.
    const std::size_t first = answer.out.find("tail\n") + 5;
    std::string want;
    for (long i = 0; i < 150000; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%07ld\n", i);
        want += line;
    }
    // The 1,200,000 bytes need at least 19 records. EXPECT_TRUE around compare() keeps a failure
    // from printing both strings in full.
    EXPECT_TRUE(answer.out.compare(first, std::string::npos, want) == 0);
}

TEST_F(FastCgi, PeerThatLeavesBeforeItsAnswerCostsOnlyItsRequest)
{
    for (int i = 0; i < 3; ++i) {
        const int fd = connect();
        // The answer of about 800 kB goes to a socket that is closed at once. Writing to such a
        // socket raises SIGPIPE by default, which would end the child, so the loop has to survive
        // a failed write.
        ASSERT_TRUE(send_bytes(fd, fcgi_request(1, get("big=100000"), "")));
        ::close(fd);
    }
    expect_served("after-the-leavers");
}

TEST_F(FastCgi, ExitInsideTheLoopStillAnswersWithItsStatus)
{
    const int fd = connect();
    ASSERT_TRUE(send_bytes(fd, fcgi_request(1, get("exit=5"), "")));
    const Answer answer = read_answer(fd, 1);
    ::close(fd);
    EXPECT_TRUE(answer.ended);
#if defined(__GLIBC__)
    EXPECT_EQ(answer.app_status, 5u);
#else
    // atexit() is not told the status: the one set, none here.
    EXPECT_EQ(answer.app_status, 0u);
#endif
    // This line was printed through stdio just before std::exit(), so the output still buffered at
    // that point must reach the peer too.
    EXPECT_NE(answer.out.find("tail\n"), std::string::npos);
    // The process status is checked apart from the one in the record. A child that has already
    // exited stays waitable until stop() reaps it.
    EXPECT_EQ(responder_->stop(), "exit 5");
}

TEST_F(FastCgi, StopEndsTheLoopAndTheProgramReturns)
{
    // A served request proves that the child has installed its SIGTERM handler. A signal sent
    // before that would kill it, and stop() would report "signal 15".
    expect_served("before-stop");
    EXPECT_EQ(responder_->stop(), "exit 0");
}

// The resident set after a warm-up and after many requests of distinct
// query strings and bodies: what a request leaves behind would add up.
// VELQUARIN_FCGI_RSS_REQUESTS sets the count (bench/fastcgi/rss.sh runs 10^6).
long resident_kib(pid_t pid)
{
    // Yields -1 where there is no /proc or the process is gone, which the caller's check for a
    // positive value catches.
    std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

TEST_F(FastCgi, ResidentSetStaysFlatOverManyDistinctRequests)
{
    const char *setting = std::getenv("VELQUARIN_FCGI_RSS_REQUESTS");
    const long total = setting != nullptr ? std::atol(setting) : VELQUARIN_FCGI_RSS_DEFAULT;
    const long warm_up = total / 10;
    const int fd = connect();
    long after_warm_up = -1;
    long peak = 0;
    for (long i = 0; i < total; ++i) {
        // A different number for each i, so no two requests share a query or a field name, and
        // anything kept per distinct value would add up.
        const std::string unique = std::to_string(i * 7919 + 13);
        const std::string body =
            "k" + unique + "=" + std::string(static_cast<std::size_t>(i % 997), 'b');
        Params params = post(std::to_string(body.size()));
        // Index 3 is QUERY_STRING in what post() returns. Query and body lengths run through
        // cycles of 301 and 997, so the allocator meets many combinations of sizes.
        params[3].second = "q=" + unique + std::string(static_cast<std::size_t>(i % 301), 'q');
        ASSERT_TRUE(
            send_bytes(fd, fcgi_request(static_cast<std::uint16_t>(i % 60000 + 1), params, body)));
        const Answer answer = read_answer(fd, static_cast<std::uint16_t>(i % 60000 + 1));
        ASSERT_TRUE(answer.ended) << i;
        if (i == warm_up)
            after_warm_up = resident_kib(responder_->pid());
        // Sampled now and then, as reading /proc for every request would slow the run. With 20000
        // requests that is at 3000, 4000 and so on up to 19000, and once more after the loop.
        if (i > warm_up && i % 1000 == 0)
            peak = std::max(peak, resident_kib(responder_->pid()));
    }
    ::close(fd);
    peak = std::max(peak, resident_kib(responder_->pid()));
    if (!VELQUARIN_FCGI_RSS_JUDGED)
        GTEST_SKIP() << "this build's allocator keeps freed blocks: " << total
                     << " requests served, the resident set not judged";
    ASSERT_GT(after_warm_up, 0);
    RecordProperty("rss_kib_after_warm_up", std::to_string(after_warm_up));
    RecordProperty("rss_kib_peak", std::to_string(peak));
    // At the default count, 1024 KiB over the nearly 18000 requests after the warm-up is about 58
    // bytes each, so a steady leak larger than that fails.
    EXPECT_LE(peak - after_warm_up, 1024) << total << " requests";
}

// ---- The modes ------------------------------------------------------------

// In a forked child: what the loop does with this process's fds.
int loops_in_child(void (*prepare)())
{
    // Forked because prepare() replaces fd 0 and the loop changes the state of its process,
    // neither of which may reach the test program.
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        int served = 0;
        // The count becomes the exit status. The limit of 5 stops a loop that would go on for
        // ever, so a wrong mode shows as a wrong number and not as a hang.
        while (vq_fcgi_accept() >= 0 && served < 5)
            ++served;
        ::_exit(served);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FastCgiModes, UnderCgiTheBodyRunsOnce)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    // fd 0 a pipe, as a CGI server gives it.
    EXPECT_EQ(loops_in_child([] {
                  int pipe_fds[2];
                  if (::pipe(pipe_fds) == 0)
                      ::dup2(pipe_fds[0], 0);
              }),
              1);
    // fd 0 a connected socket is not a listener.
    EXPECT_EQ(loops_in_child([] {
                  int pair[2];
                  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0)
                      ::dup2(pair[0], 0);
              }),
              1);
}

// Here start() makes the listener in the child, or leaves the loop to make it, unlike
// ForkedResponder, where the parent binds before the fork.
void serve_one_and_check(const std::string &path, void (*start)(const std::string &))
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        start(path);
        while (vq_fcgi_accept() >= 0) {
            cgi_response_print("Content-Type: text/plain\r\n\r\nfd0=%d\n",
                               static_cast<int>(::isatty(0)));
            if (vq_fcgi_is_fastcgi() == 0)
                break;
        }
        ::_exit(0);
    }
    int fd = -1;
    // The socket does not exist until the child has got that far, so connecting is retried for
    // about two seconds, 200 times 10 ms.
    for (int i = 0; i < 200 && fd < 0; ++i) {
        fd = fcgi_connect(path);
        if (fd < 0)
            ::usleep(10000);
    }
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_bytes(fd, fcgi_request(1, get("mode"), "")));
    const Answer answer = read_answer(fd, 1);
    ::close(fd);
    EXPECT_TRUE(answer.ended);
    EXPECT_NE(answer.out.find("fd0=0"), std::string::npos);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::unlink(path.c_str());
}

std::string scratch_socket(const char *name)
{
    // The process id keeps runs apart that share /tmp, and the name keeps the modes of one run
    // apart.
    return "/tmp/velquarin-fcgi-mode-" + std::to_string(::getpid()) + "-" + name;
}

TEST(FastCgiModes, AnAddressGivenByCallOrByVariable)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    serve_one_and_check(scratch_socket("call"), [](const std::string &path) {
        if (vq_fcgi_listen(("unix:" + path).c_str()) != VQ_OK)
            ::_exit(91);
    });
    // Here the address is the bare path, without the "unix:" prefix used in the call above. The
    // variable is set in the child, so later tests do not inherit it.
    serve_one_and_check(scratch_socket("variable"), [](const std::string &path) {
        ::setenv("VELQUARIN_FCGI_LISTEN", path.c_str(), 1);
    });
}

TEST(FastCgiModes, SocketActivationPassesFdThree)
{
    if (!forks_finish())
        GTEST_SKIP() << "forked children do not finish here (a user-mode emulator)";
    serve_one_and_check(scratch_socket("activation"), [](const std::string &path) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Activation hands over its sockets from fd 3 upwards. If the listener already is fd 3,
        // dup2() leaves it as it is and still returns 3. LISTEN_PID must name the process that is
        // to use them, which is why it is set in the child.
        if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0 || ::dup2(listener, 3) != 3)
            ::_exit(92);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
    });
}

TEST(FastCgiModes, AddressesThatAreRefused)
{
    // Two kinds of refusal: text that is not an address at all gives the address error, while a
    // well-formed path that cannot be bound, here in a missing directory, gives the listen error.
    EXPECT_EQ(vq_fcgi_listen(nullptr), VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vq_fcgi_listen("unix:"), VQ_ERROR_FCGI_ADDRESS);
    EXPECT_EQ(vq_fcgi_listen("127.0.0.1:port"), VQ_ERROR_FCGI_ADDRESS);
    EXPECT_EQ(vq_fcgi_listen("no-port-here"), VQ_ERROR_FCGI_ADDRESS);
    EXPECT_EQ(vq_fcgi_listen("unix:/nonexistent-dir/x.sock"), VQ_ERROR_FCGI_LISTEN);
    // Zero is not a way to ask for the default, which is why serve() leaves the call out when
    // timeout_ms is 0.
    EXPECT_EQ(vq_fcgi_set_timeout(0), VQ_ERROR_INVALID_ARGUMENT);
}

} // namespace
