/* SPDX-License-Identifier: ISC */
// Descriptors 0, 1 and 2 while the process serves FastCGI: fd 0 holds the
// running request's body and nothing else, fds 1 and 2 are memory files
// that catch what the core and the program write, and what the process
// had there at the start is kept aside and put back at the end.
#pragma once

#include <cstdint>

namespace vq::fcgi {

class StandardDescriptors {
public:
    constexpr StandardDescriptors() noexcept = default;

    // Keeps copies of fds 0, 1 and 2 above them and puts an empty file on
    // 0 and a memory file each on 1 and 2. False, with nothing changed,
    // when a file or a descriptor is refused.
    bool take_over() noexcept;
    // fd 0 becomes the body's file, from its start; a request without a
    // body keeps the empty one. False when it could not.
    bool enter(int body_fd, std::uint64_t body_length) noexcept;
    // fd 0 is the empty file again.
    void leave() noexcept;
    // What was on fds 0, 1 and 2 before take_over() goes back.
    void restore() noexcept;

private:
    int saved_[3] = {-1, -1, -1};
    int empty_ = -1;
    bool body_on_stdin_ = false;
    bool taken_ = false;
};

} // namespace vq::fcgi
