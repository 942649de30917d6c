/* SPDX-License-Identifier: ISC */
// A request's params as the process environment: an array of "NAME=VALUE"
// strings that environ points to while the request runs. setenv would keep
// every value it was ever given; this array is wiped when the request ends.
#pragma once

#include "web/fastcgi/wiping_bytes.h"

namespace vq::fcgi {

class RequestEnvironment {
public:
    constexpr RequestEnvironment() noexcept = default;
    ~RequestEnvironment() { release(); }
    RequestEnvironment(const RequestEnvironment &) = delete;
    RequestEnvironment &operator=(const RequestEnvironment &) = delete;

    // Makes the params (a well-formed PARAMS stream) the environment, in
    // their order; a name that is empty or holds '=' or a NUL cannot be
    // looked up and is left out. False, with the environment unchanged,
    // when memory is refused.
    bool enter(const WipingBytes &params) noexcept;
    // Puts back the environment from before enter() and wipes the strings.
    void leave() noexcept;
    void release() noexcept;

private:
    WipingBytes strings_;
    WipingBytes pointers_;
    char **saved_ = nullptr;
    bool entered_ = false;
};

} // namespace vq::fcgi
