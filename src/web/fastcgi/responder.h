/* SPDX-License-Identifier: ISC */
// The accept loop's engine: one process, one request at a time, any number
// of connections up to a bound. While one request runs the others wait;
// between requests every connection is read, so a slow peer holds up no
// other, and one that stalls mid-request is dropped after the timeout.
#pragma once

#include <cstdint>

namespace vq::fcgi {

enum class AcceptResult { Request, End };

// Where the request comes from; decided on the first accept.
enum class Mode { Undecided, Cgi, FastCgi, Ended };

Mode responder_mode() noexcept;

// Serves the next request; the first call picks the mode.
AcceptResult responder_accept() noexcept;
// Sends the running request's answer now.
void responder_finish() noexcept;
// Ends the loop at the next accept, or in the wait for it.
void responder_stop() noexcept;

enum class ListenStatus { Ok, BadAddress, Failed, TooLate };
ListenStatus responder_listen(const char *address) noexcept;

void responder_set_exit_status(int status) noexcept;
bool responder_set_max_body(std::uint64_t bytes) noexcept;
bool responder_set_timeout(int milliseconds) noexcept;

} // namespace vq::fcgi
