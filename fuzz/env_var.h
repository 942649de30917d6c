/* SPDX-License-Identifier: ISC */
// One environment variable the targets set on every input.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/cgi_variables.h"

namespace velquarin_fuzz {

// setenv() keeps every value it was ever given alive for the life of the
// process, which millions of fuzz inputs would pile up; putenv() of a
// buffer we own and reuse does not.
class EnvVar {
public:
    explicit EnvVar(const char *name) : name_(name) {}
    ~EnvVar() { unset(); }

    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

    // An environment string ends at its first NUL, so the value does too.
    // The environment points into entry_, so it lets go of the entry
    // before the buffer is rewritten or moved.
    void set(std::string_view value)
    {
        unset();
        entry_.assign(name_).append("=").append(value.substr(0, value.find('\0')));
        putenv(entry_.data());
    }

    void unset() { unsetenv(name_.c_str()); }

private:
    std::string name_;
    std::string entry_;
};

// The variables the library reads.
using CgiEnvironment = velquarin_test::CgiVariables<EnvVar>;

inline CgiEnvironment &cgi_environment()
{
    static CgiEnvironment environment = velquarin_test::named_variables<EnvVar>();
    return environment;
}

} // namespace velquarin_fuzz
