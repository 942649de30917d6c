// SPDX-License-Identifier: ISC
// The accept loop's calls, as the companion exports them.
#include "velquarin-web.h"
#include "web/fastcgi/responder.h"

namespace vq::fcgi {
namespace {

// Adapts the responder's C++ results to the C interface: statuses become VqResult codes, the
// setters' booleans become VQ_OK or an invalid-argument error, and accept and mode become plain
// ints. The state lives in the responder; nothing is stored here.
VqResult listen_result(const char *address) noexcept
{
    if (address == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    switch (responder_listen(address)) {
    case ListenStatus::Ok:
        return VQ_OK;
    case ListenStatus::BadAddress:
        return VQ_ERROR_FCGI_ADDRESS;
    case ListenStatus::TooLate:
        return VQ_ERROR_FCGI_STARTED;
    // Leaves the switch for the shared return below, which also answers any status outside the
    // listed ones.
    case ListenStatus::Failed:
        break;
    }
    return VQ_ERROR_FCGI_LISTEN;
}

} // namespace
} // namespace vq::fcgi

extern "C" {

VqResult vq_fcgi_listen(const char *address) noexcept
{
    return vq::fcgi::listen_result(address);
}

int vq_fcgi_accept(void) noexcept
{
    // Anything but a Request gives -1, so a program can loop for as long as this returns 0.
    return vq::fcgi::responder_accept() == vq::fcgi::AcceptResult::Request ? 0 : -1;
}

void vq_fcgi_finish(void) noexcept
{
    vq::fcgi::responder_finish();
}

int vq_fcgi_is_fastcgi(void) noexcept
{
    return vq::fcgi::responder_mode() == vq::fcgi::Mode::FastCgi ? 1 : 0;
}

void vq_fcgi_set_exit_status(int status) noexcept
{
    vq::fcgi::responder_set_exit_status(status);
}

VqResult vq_fcgi_set_max_body(uint64_t bytes) noexcept
{
    return vq::fcgi::responder_set_max_body(bytes) ? VQ_OK : VQ_ERROR_INVALID_ARGUMENT;
}

VqResult vq_fcgi_set_timeout(int milliseconds) noexcept
{
    return vq::fcgi::responder_set_timeout(milliseconds) ? VQ_OK : VQ_ERROR_INVALID_ARGUMENT;
}

void vq_fcgi_stop(void) noexcept
{
    vq::fcgi::responder_stop();
}

} // extern "C"
