/* SPDX-License-Identifier: ISC */
// A responder in a forked child: the listening socket on its fd 0, as
// spawn-fcgi hands it over, and the accept loop around a handler.
#pragma once

#include <string>

#include <sys/types.h>

namespace velquarin_test {

struct ResponderOptions {
    void (*handler)() = nullptr;
    void (*before_loop)() = nullptr; // in the child, before the first accept
    int timeout_ms = 0;              // 0: the library's default
    unsigned long long max_body = 0; // 0: the default
};

// Whether forked children run here at all (some user-mode emulators leave
// them spinning); asked once. Tests that fork skip where they do not.
bool forks_finish();

class ForkedResponder {
public:
    explicit ForkedResponder(const ResponderOptions &options);
    ~ForkedResponder();
    ForkedResponder(const ForkedResponder &) = delete;
    ForkedResponder &operator=(const ForkedResponder &) = delete;

    bool started() const { return pid_ > 0; }
    const std::string &socket_path() const { return path_; }
    int connect() const;
    // SIGTERM (which calls vq_fcgi_stop), then the child's exit: "exit 0"
    // when the loop ended and the child returned, else what happened.
    std::string stop();
    pid_t pid() const { return pid_; }

private:
    std::string dir_;
    std::string path_;
    pid_t pid_ = -1;
};

} // namespace velquarin_test
