/* SPDX-License-Identifier: ISC */
// The program's stdio streams between two requests: what a request left in
// their buffers is written out or dropped and then wiped, and their state
// (end of file, errors, positions) is as a new process would find it.
#pragma once

namespace vq::fcgi {

// Hands what the program left in stdout's and stderr's buffers to fds 1
// and 2. Returns false when a flush failed.
bool flush_program_output() noexcept;

// Wipes the buffers of stdin, stdout and stderr whole, drops what stdin had
// read ahead and clears the streams' end-of-file and error flags.
void wipe_standard_streams() noexcept;

} // namespace vq::fcgi
