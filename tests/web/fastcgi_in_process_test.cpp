// SPDX-License-Identifier: ISC
// One FastCGI request served in this very process, without a fork: the
// test is the web server on one end of a Unix socket and the program on
// the other. It runs where forked children cannot (user-mode emulators),
// so every target checks the responder's framing, environment and
// descriptors end to end. The loop ends once per process: one test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fastcgi_peer.h"
#include "velquarin-web.h"
#include "velquarin.h"

namespace {

using namespace velquarin_test;

TEST(FastCgiInProcess, OneRequestThroughTheAcceptLoop)
{
    const std::string path = "/tmp/velquarin-fcgi-in-process-" + std::to_string(::getpid());
    ASSERT_EQ(vq_fcgi_listen(("unix:" + path).c_str()), VQ_OK);
    const int server = fcgi_connect(path);
    ASSERT_GE(server, 0);
    const std::string body = "name=in+one+process&n=7";
    const Params params{{"REQUEST_METHOD", "POST"},
                        {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                        {"CONTENT_LENGTH", std::to_string(body.size())},
                        {"QUERY_STRING", "q=1"}};
    // Small enough to sit in the socket's buffer until the loop reads it.
    ASSERT_TRUE(send_bytes(server, fcgi_request(3, params, body, true, {5, 4, 3})));
    const int stdout_before = ::fcntl(STDOUT_FILENO, F_GETFD);

    ASSERT_EQ(vq_fcgi_accept(), 0);
    EXPECT_EQ(vq_fcgi_is_fastcgi(), 1);
    CgiRequest *request = nullptr;
    const CgiRequestResult result = cgi_request_read(&request);
    cgi_response_print("Content-Type: text/plain\r\n\r\nresult=%d query=%s\n",
                       static_cast<int>(result), std::getenv("QUERY_STRING"));
    if (request != nullptr) {
        cgi_request_parse(request);
        std::printf("name=%s\n", cgi_request_get_value(request, "name"));
    }
    cgi_request_free(request);
    vq_fcgi_set_exit_status(4);
    // The next accept sends the answer, then ends the loop.
    vq_fcgi_stop();
    EXPECT_EQ(vq_fcgi_accept(), -1);
    EXPECT_EQ(vq_fcgi_accept(), -1);

    const Answer answer = read_answer(server, 3);
    ::close(server);
    EXPECT_TRUE(answer.ended);
    EXPECT_EQ(answer.app_status, 4u);
    EXPECT_EQ(answer.out,
              "Content-Type: text/plain\r\n\r\nresult=0 query=q=1\nname=in one process\n");
    // Everything is as it was before the loop.
    EXPECT_EQ(std::getenv("QUERY_STRING"), nullptr);
    EXPECT_EQ(::fcntl(STDOUT_FILENO, F_GETFD), stdout_before);
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file outlived the loop";
}

} // namespace
