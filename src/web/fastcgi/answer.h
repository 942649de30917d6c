/* SPDX-License-Identifier: ISC */
// A request's answer on the wire: what the memory files on fds 1 and 2
// caught, as STDOUT and STDERR records, then END_REQUEST.
#pragma once

#include <cstdint>

#include "web/fastcgi/wiping_bytes.h"

namespace vq::fcgi {

struct AnswerSource {
    int out_fd;
    int err_fd;
    std::uint16_t request_id;
    std::uint32_t app_status;
};

// Sends the answer through scratch (emptied and wiped when done), then
// wipes both files, sent or not. False when the peer did not take it all.
bool send_answer(int socket, const AnswerSource &source, WipingBytes &scratch,
                 int timeout_ms) noexcept;

} // namespace vq::fcgi
