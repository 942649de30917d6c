// SPDX-License-Identifier: ISC
#include "web/fastcgi_responder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/fastcgi_peer.h"
#include "velquarin-web.h"

namespace velquarin_test {

namespace {

// Signal handler that asks the accept loop to end, so the child leaves through serve()'s _exit(0)
// and not by the signal.
void stop_loop(int)
{
    vq_fcgi_stop();
}

[[noreturn]] void serve(int listener, const ResponderOptions &options)
{
    // The loop expects its listener on fd 0. The copy dup2() makes does not carry SOCK_CLOEXEC.
    if (::dup2(listener, 0) != 0)
        ::_exit(90);
    ::close(listener);
    // Without SA_RESTART, as a program's own handler may be.
    struct sigaction action {};
    action.sa_handler = stop_loop;
    ::sigaction(SIGTERM, &action, nullptr);
    if (options.timeout_ms != 0)
        vq_fcgi_set_timeout(options.timeout_ms);
    if (options.max_body != 0)
        vq_fcgi_set_max_body(options.max_body);
    // Runs after the limits are set and before the first accept, in the child alone.
    if (options.before_loop != nullptr)
        options.before_loop();
    while (vq_fcgi_accept() >= 0)
        options.handler();
    ::_exit(0);
}

} // namespace

bool forks_finish()
{
    static const bool finish = forked_children_finish();
    return finish;
}

ForkedResponder::ForkedResponder(const ResponderOptions &options)
{
    // mkdtemp() rewrites the X's in place, so responders running side by side get directories of
    // their own.
    char pattern[] = "/tmp/velquarin-fcgi.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    dir_ = pattern;
    path_ = dir_ + "/responder.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0)
        return;
    // The socket listens before the fork, so the parent may connect at once: the connection waits
    // in the backlog until the child accepts.
    pid_ = ::fork();
    if (pid_ == 0)
        serve(listener, options);
    ::close(listener);
}

ForkedResponder::~ForkedResponder()
{
    // The test for a positive pid matters: kill(-1, SIGKILL) would signal every process the user
    // may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!path_.empty())
        ::unlink(path_.c_str());
    if (!dir_.empty())
        ::rmdir(dir_.c_str());
}

int ForkedResponder::connect() const
{
    return fcgi_connect(path_);
}

std::string ForkedResponder::stop()
{
    if (pid_ <= 0)
        return "not started";
    ::kill(pid_, SIGTERM);
    int status = 0;
    // 500 polls of 10 ms, about five seconds, so a child that ignores the stop fails a test
    // instead of hanging it.
    for (int i = 0; i < 500; ++i) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Reaped here, so the destructor must not signal this pid again: it may already belong
            // to another process.
            pid_ = -1;
            if (WIFEXITED(status))
                return "exit " + std::to_string(WEXITSTATUS(status));
            return "signal " + std::to_string(WTERMSIG(status));
        }
        ::usleep(10000);
    }
    return "still running after SIGTERM";
}

} // namespace velquarin_test
