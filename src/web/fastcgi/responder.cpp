// SPDX-License-Identifier: ISC
#include "web/fastcgi/responder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web/fastcgi/answer.h"
#include "web/fastcgi/clock.h"
#include "web/fastcgi/connection.h"
#include "web/fastcgi/listeners.h"
#include "web/fastcgi/request_environment.h"
#include "web/fastcgi/socket_io.h"
#include "web/fastcgi/standard_descriptors.h"
#include "web/fastcgi/stdio_streams.h"

namespace vq::fcgi {

namespace {

// Sizes the slot table and the poll arrays, and is also the figure handed to each connection to
// report, so the three stay in step.
constexpr unsigned kMaxConnections = 64;
constexpr std::size_t kMaxParams = std::size_t{256} * 1024;
// The core's default restriction; programs that allow more say so.
constexpr std::uint64_t kDefaultMaxBody = std::uint64_t{4} * 1024 * 1024;
// Far below the top of a signed 64-bit file offset, so a body length within the limit still fits
// one.
constexpr std::uint64_t kLargestMaxBody = std::uint64_t{1} << 62;
// Used both for sending to a peer and for how long a request that has begun may go without new
// bytes.
constexpr int kDefaultTimeoutMs = 30000;
// Reads from one connection before the others get their turn.
constexpr int kReadsPerTurn = 64;
constexpr const char *kListenVariable = "VELQUARIN_FCGI_LISTEN";

// One place for a connection. fd is -1 while the place is free, and ready means that a whole
// request waits for its turn; last_active is a monotonic_ms() time.
struct Slot {
    Connection connection;
    int fd = -1;
    bool ready = false;
    std::int64_t last_active = 0;
};

// Nothing sets this back to 0: once a stop is asked for, the next pass through wait_for_request()
// ends the responder for good.
volatile std::sig_atomic_t stop_requested = 0;
// A stop that lands between the flag's test and poll() would wait for the
// next connection: the handler also writes a byte here, which poll sees.
volatile std::sig_atomic_t stop_pipe_write = -1;
// Used by the main loop only, so unlike the write end it need not be a sig_atomic_t.
int stop_pipe_read = -1;

// Serves one request at a time over many connections. accept() settles the mode on its first call;
// under FastCGI it then finishes the previous request and polls until another is whole.
// start_request() puts that request in place as environment and descriptors, the program runs, and
// finish() sends what it wrote. The mode moves from Undecided to Cgi, where it stays, or to
// FastCgi and from there to Ended.
class Responder {
public:
    Mode mode() const noexcept { return mode_; }
    ListenStatus listen(const char *address) noexcept;
    AcceptResult accept() noexcept;
    void finish() noexcept;
    // start_request() sets the status back to 0, so a value given between two requests is lost; it
    // has to be set while the request runs.
    void set_exit_status(int status) noexcept { app_status_ = status; }
    void set_max_body(std::uint64_t bytes) noexcept { limits_.max_body = bytes; }
    void set_timeout(int milliseconds) noexcept { timeout_ms_ = milliseconds; }
    void on_exit(int status) noexcept;

private:
    void decide_mode() noexcept;
    bool start_fastcgi() noexcept;
    AcceptResult end() noexcept;
    AcceptResult wait_for_request() noexcept;
    bool start_request(Slot &slot) noexcept;
    void after_input(Slot &slot, Progress progress) noexcept;
    void read_from(Slot &slot, std::int64_t now) noexcept;
    void accept_connections(int listener, std::int64_t now) noexcept;
    int poll_timeout(std::int64_t now) const noexcept;
    void drop_stalled(std::int64_t now) noexcept;
    void close_slot(Slot &slot) noexcept;
    unsigned open_connections() const noexcept;
    Slot *next_ready() noexcept;

    Mode mode_ = Mode::Undecided;
    bool served_cgi_ = false;
    Listeners listeners_;
    Slot slots_[kMaxConnections];
    // Slots past this one are all closed: the loops stop here.
    unsigned used_slots_ = 0;
    // The slot whose request the program is handling, or null. finish() and on_exit() do nothing
    // while it is null.
    Slot *running_ = nullptr;
    unsigned turn_ = 0;
    StandardDescriptors descriptors_;
    RequestEnvironment environment_;
    WipingBytes scratch_;
    Limits limits_{kMaxParams, kDefaultMaxBody, kMaxConnections};
    int timeout_ms_ = kDefaultTimeoutMs;
    int app_status_ = 0;
    bool exit_hook_ = false;
};

// Built in place on first use and never destroyed: the library has no
// start files, so no destructor could be registered for it.
alignas(Responder) unsigned char responder_storage[sizeof(Responder)];
Responder *the_responder = nullptr;

Responder &responder() noexcept
{
    // The object is made by the first call that needs it. Functions that can do without one test
    // the_responder instead.
    if (the_responder == nullptr)
        the_responder = new (responder_storage) Responder();
    return *the_responder;
}

#if defined(__GLIBC__)
void finish_at_exit(int status, void *context) noexcept
{
    // Runs when the program calls exit() in the middle of a request, so that the peer still gets
    // its answer and an END_REQUEST.
    static_cast<void>(context);
    if (the_responder != nullptr)
        the_responder->on_exit(status);
}
#else
void answer_at_exit() noexcept
{
    if (the_responder != nullptr)
        the_responder->on_exit(-1);
}
#endif

#if defined(__GLIBC__)
// glibc's on_exit passes the exit status, which END_REQUEST carries.
bool register_exit_hook() noexcept
{
    return ::on_exit(finish_at_exit, nullptr) == 0;
}
#else
// Elsewhere atexit() knows no status: the request goes out with the one
// vq_fcgi_set_exit_status() set, 0 unless set.
bool register_exit_hook() noexcept
{
    return std::atexit(answer_at_exit) == 0;
}
#endif

ListenStatus Responder::listen(const char *address) noexcept
{
    // Listeners can be added, one per call, only until the first accept(), which fixes the mode.
    if (mode_ != Mode::Undecided)
        return ListenStatus::TooLate;
    switch (listen_on(address, listeners_)) {
    case ListenResult::Ok:
        return ListenStatus::Ok;
    case ListenResult::BadAddress:
        return ListenStatus::BadAddress;
    case ListenResult::Failed:
        break;
    }
    return ListenStatus::Failed;
}

void Responder::decide_mode() noexcept
{
    // Sources are tried in order: addresses given to listen(), then the environment variable, then
    // inherited sockets. Each is consulted only while there is no listener, so an explicit address
    // wins.
    if (listeners_.count == 0) {
        const char *address = std::getenv(kListenVariable);
        if (address != nullptr && *address != '\0')
            listen_on(address, listeners_);
    }
    if (listeners_.count == 0)
        adopt_inherited(listeners_);
    // With no listener, or when the descriptors cannot be taken over, the program runs as plain
    // CGI; in the second case start_fastcgi() has closed the listeners again.
    mode_ = listeners_.count != 0 && start_fastcgi() ? Mode::FastCgi : Mode::Cgi;
}

bool Responder::start_fastcgi() noexcept
{
    // What the program wrote before the loop belongs to the old fd 1.
    flush_program_output();
    if (!descriptors_.take_over()) {
        close_listeners(listeners_);
        return false;
    }
    wipe_standard_streams();
    if (!exit_hook_)
        exit_hook_ = register_exit_hook();
    int ends[2];
    // Non-blocking, so that the write in responder_stop() cannot hang on a full pipe. If the pipe
    // cannot be made, serving goes on, and a stop is noticed when poll() next returns.
    if (stop_pipe_read < 0 && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        stop_pipe_read = ends[0];
        stop_pipe_write = ends[1];
    }
    return true;
}

AcceptResult Responder::accept() noexcept
{
    if (mode_ == Mode::Undecided)
        decide_mode();
    switch (mode_) {
    case Mode::Cgi:
        // One request a loop; a program (or a test) that runs its loop
        // again, on a new CGI request, gets that one.
        served_cgi_ = !served_cgi_;
        if (served_cgi_)
            return AcceptResult::Request;
        static_cast<void>(std::fflush(stdout));
        return AcceptResult::End;
    case Mode::FastCgi:
        // Ends the request the program has just handled, so a plain accept() loop needs no
        // finish() of its own; one already finished is not sent twice.
        finish();
        return wait_for_request();
    case Mode::Undecided:
    case Mode::Ended:
        break;
    }
    return AcceptResult::End;
}

AcceptResult Responder::end() noexcept
{
    // Comes first, while the connection and the replaced descriptors are still there to carry the
    // last answer.
    finish();
    for (Slot &slot : slots_)
        close_slot(slot);
    used_slots_ = 0;
    close_listeners(listeners_);
    environment_.release();
    scratch_.release();
    descriptors_.restore();
    wipe_standard_streams();
    if (stop_pipe_read >= 0) {
        // The write end is hidden from responder_stop() before it is closed, so a signal arriving
        // in between does not write to a closed or reused descriptor.
        const int write_end = stop_pipe_write;
        stop_pipe_write = -1;
        ::close(write_end);
        ::close(stop_pipe_read);
        stop_pipe_read = -1;
    }
    mode_ = Mode::Ended;
    return AcceptResult::End;
}

Slot *Responder::next_ready() noexcept
{
    for (unsigned i = 0; i < used_slots_; ++i) {
        // The search begins after the slot served last, so a busy connection cannot starve the
        // rest: with turn_ 3 and four slots in use the order is 3, 0, 1, 2. With none in use the
        // loop body, and so the division, is not reached.
        const unsigned index = (turn_ + i) % used_slots_;
        Slot &slot = slots_[index];
        if (slot.fd >= 0 && slot.ready) {
            turn_ = index + 1;
            return &slot;
        }
    }
    return nullptr;
}

AcceptResult Responder::wait_for_request() noexcept
{
    pollfd entries[1 + kMaxListeners + kMaxConnections];
    Slot *polled[kMaxConnections];
    // Each round tests for a stop, then starts a request that is already whole, and polls only
    // when there is none. No slot is ready when poll() is reached, so a complete request does not
    // wait for new traffic.
    for (;;) {
        if (stop_requested != 0)
            return end();
        while (Slot *slot = next_ready()) {
            if (start_request(*slot))
                return AcceptResult::Request;
        }
        std::int64_t now = monotonic_ms();
        nfds_t count = 0;
        if (stop_pipe_read >= 0)
            entries[count++] = {stop_pipe_read, POLLIN, 0};
        // The entries are laid out as stop pipe, listeners, connections. The pipe may be absent,
        // so the results are found by counting from this index.
        const nfds_t first_listener = count;
        const bool room = open_connections() < kMaxConnections;
        // With every slot taken a listener is watched for errors only, which poll() reports
        // unasked. Asking for POLLIN would make poll() return at once, again and again, for
        // connections that cannot be taken.
        for (std::size_t i = 0; i < listeners_.count; ++i)
            entries[count++] = {listeners_.fds[i], static_cast<short>(room ? POLLIN : 0), 0};
        std::size_t watched = 0;
        for (unsigned i = 0; i < used_slots_; ++i) {
            Slot &slot = slots_[i];
            if (slot.fd >= 0) {
                entries[count++] = {slot.fd, POLLIN, 0};
                // Closed slots get no entry, so this array records which slot each connection
                // entry stands for.
                polled[watched++] = &slot;
            }
        }
        const int ready = ::poll(entries, count, poll_timeout(now));
        if (ready < 0) {
            // A signal interrupted the wait; going round again tests the stop flag.
            if (errno == EINTR)
                continue;
            return end();
        }
        // poll() may have slept for long, and the earlier time would make fresh input look old.
        now = monotonic_ms();
        for (std::size_t i = 0; i < listeners_.count; ++i) {
            const short events = entries[first_listener + i].revents;
            if ((events & (POLLERR | POLLNVAL)) != 0)
                return end();
            if ((events & POLLIN) != 0)
                accept_connections(listeners_.fds[i], now);
        }
        for (std::size_t i = 0; i < watched; ++i) {
            if (entries[first_listener + listeners_.count + i].revents != 0 && polled[i]->fd >= 0)
                read_from(*polled[i], now);
        }
        drop_stalled(now);
    }
}

void Responder::accept_connections(int listener, std::int64_t now) noexcept
{
    for (unsigned i = 0; i < kMaxConnections; ++i) {
        Slot &slot = slots_[i];
        if (slot.fd >= 0)
            continue;
        // The listener does not block, so a failure here ends the round, including the usual one
        // when no connection is left or a sibling process took it.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        slot.fd = fd;
        slot.ready = false;
        slot.last_active = now;
        // The lowest free place is filled first: with three in use and slot 1 free, the first
        // connection takes slot 1 and the count stays 3; the next takes slot 3 and makes it 4.
        if (i >= used_slots_)
            used_slots_ = i + 1;
    }
}

void Responder::read_from(Slot &slot, std::int64_t now) noexcept
{
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        std::size_t room = 0;
        unsigned char *into = slot.connection.input_room(room);
        if (into == nullptr) {
            close_slot(slot);
            return;
        }
        std::size_t got = 0;
        const Received received = receive_some(slot.fd, into, room, got);
        if (received == Received::Nothing)
            return;
        if (received == Received::End) {
            close_slot(slot);
            return;
        }
        slot.connection.input_commit(got);
        slot.last_active = now;
        after_input(slot, slot.connection.advance(limits_));
        // after_input() may have closed the slot or found a whole request. Reading stops in either
        // case, and what the peer sent beyond that request waits until it has been answered.
        if (slot.fd < 0 || slot.ready)
            return;
    }
}

void Responder::after_input(Slot &slot, Progress progress) noexcept
{
    WipingBytes &replies = slot.connection.replies();
    // Replies go out before a close is acted on, so that a peer whose request was refused still
    // learns why.
    const bool sent =
        replies.empty() || send_all(slot.fd, replies.data(), replies.size(), timeout_ms_);
    replies.clear();
    if (!sent || progress == Progress::Close)
        close_slot(slot);
    else
        slot.ready = progress == Progress::Ready;
}

int Responder::poll_timeout(std::int64_t now) const noexcept
{
    // Only requests that have begun have a deadline. With none the result stays -1 and poll()
    // waits without limit, so an idle kept connection is not timed out.
    std::int64_t soonest = -1;
    for (unsigned i = 0; i < used_slots_; ++i) {
        const Slot &slot = slots_[i];
        if (slot.fd < 0 || !slot.connection.mid_request())
            continue;
        // With a timeout of 30000, last activity at 1000 and now 11000, 20000 ms are left. The
        // smallest such value over the slots decides.
        std::int64_t left = slot.last_active + timeout_ms_ - now;
        if (left < 0)
            left = 0;
        if (soonest < 0 || left < soonest)
            soonest = left;
    }
    // The cap keeps the value within an int. Waking early does no harm, because the time is worked
    // out anew each round.
    return soonest > 60000 ? 60000 : static_cast<int>(soonest);
}

void Responder::drop_stalled(std::int64_t now) noexcept
{
    for (unsigned i = 0; i < used_slots_; ++i) {
        Slot &slot = slots_[i];
        // The test matches poll_timeout(), which reaches 0 at the very moment this becomes true,
        // so the wake-up finds the slot due.
        if (slot.fd >= 0 && slot.connection.mid_request() && now - slot.last_active >= timeout_ms_)
            close_slot(slot);
    }
}

void Responder::close_slot(Slot &slot) noexcept
{
    if (slot.fd < 0)
        return;
    // Closing the connection of the running request also forgets the request, so finish() will not
    // send an answer into a slot that is free or taken by another peer.
    if (running_ == &slot)
        running_ = nullptr;
    ::close(slot.fd);
    slot.fd = -1;
    slot.ready = false;
    slot.connection.reset();
    // Free places at the end are dropped, those in the middle stay: with slots 0, 1 and 3 open,
    // closing 3 brings the count from 4 to 2.
    while (used_slots_ > 0 && slots_[used_slots_ - 1].fd < 0)
        --used_slots_;
}

unsigned Responder::open_connections() const noexcept
{
    unsigned open = 0;
    for (unsigned i = 0; i < used_slots_; ++i)
        open += slots_[i].fd >= 0 ? 1 : 0;
    return open;
}

bool Responder::start_request(Slot &slot) noexcept
{
    slot.ready = false;
    Connection &connection = slot.connection;
    // The request's memory becomes the environment and the standard descriptors. If either step
    // fails both are undone, which RequestEnvironment allows even when it was not entered.
    if (!environment_.enter(connection.params()) ||
        !descriptors_.enter(connection.body_file(), connection.body_length())) {
        environment_.leave();
        descriptors_.leave();
        // No memory for this one: the server may try it elsewhere.
        unsigned char refusal[16];
        // Encoded before end_request(), which forgets the request whose ID it needs.
        encode_end_request(refusal, connection.request_id(), 0, ProtocolStatus::Overloaded);
        const bool keep = connection.end_request();
        if (!send_all(slot.fd, refusal, sizeof refusal, timeout_ms_) || !keep)
            close_slot(slot);
        else
            after_input(slot, connection.advance(limits_));
        return false;
    }
    app_status_ = 0;
    // Set only once everything is in place, so a refused request leaves finish() nothing to send.
    running_ = &slot;
    return true;
}

void Responder::finish() noexcept
{
    if (running_ == nullptr)
        return;
    Slot &slot = *running_;
    // Cleared before the work starts, so that a further finish(), or the exit hook, does not
    // answer the same request again.
    running_ = nullptr;
    // Text still held in stdio buffers has to reach the descriptors before they are left and the
    // answer is read from them.
    flush_program_output();
    environment_.leave();
    descriptors_.leave();
    wipe_standard_streams();
    const AnswerSource source{STDOUT_FILENO, STDERR_FILENO, slot.connection.request_id(),
                              static_cast<std::uint32_t>(app_status_)};
    const bool sent = send_answer(slot.fd, source, scratch_, timeout_ms_);
    // Called even when sending failed, so that the request's params and body are wiped either way.
    const bool keep = slot.connection.end_request();
    if (!sent || !keep) {
        close_slot(slot);
        return;
    }
    // The program's own running time must not count against the peer: without this, the next
    // request, if partly buffered, could be dropped as stalled at once.
    slot.last_active = monotonic_ms();
    // The peer may have sent the next request already.
    after_input(slot, slot.connection.advance(limits_));
}

void Responder::on_exit(int status) noexcept
{
    if (running_ == nullptr)
        return;
    // -1: the C library did not say.
    if (status >= 0)
        app_status_ = status;
    finish();
}

} // namespace

Mode responder_mode() noexcept
{
    // Asking for the mode does not create the responder; before first use the answer is Undecided.
    return the_responder != nullptr ? the_responder->mode() : Mode::Undecided;
}

AcceptResult responder_accept() noexcept
{
    return responder().accept();
}

void responder_finish() noexcept
{
    // Outside FastCGI there is no answer to send, and flushing stdout is all that finishing means.
    if (the_responder != nullptr && the_responder->mode() == Mode::FastCgi)
        the_responder->finish();
    else
        static_cast<void>(std::fflush(stdout));
}

void responder_stop() noexcept
{
    // The flag is set before the byte is written, so the loop that the byte wakes finds it set.
    stop_requested = 1;
    const int fd = stop_pipe_write;
    if (fd >= 0) {
        const char wake = 1;
        if (::write(fd, &wake, 1) < 0) {
            // A full pipe has a byte waiting already; nothing else can fail.
        }
    }
}

ListenStatus responder_listen(const char *address) noexcept
{
    return responder().listen(address);
}

void responder_set_exit_status(int status) noexcept
{
    responder().set_exit_status(status);
}

bool responder_set_max_body(std::uint64_t bytes) noexcept
{
    // A refused value leaves the former limit in force. An accepted one applies from the next
    // advance(), which is handed the limits on each call.
    if (bytes > kLargestMaxBody)
        return false;
    responder().set_max_body(bytes);
    return true;
}

bool responder_set_timeout(int milliseconds) noexcept
{
    // Zero is refused because drop_stalled() would then close every connection whose request had
    // only partly arrived.
    if (milliseconds <= 0)
        return false;
    responder().set_timeout(milliseconds);
    return true;
}

} // namespace vq::fcgi
