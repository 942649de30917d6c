/* SPDX-License-Identifier: ISC */
// A CGI request's environment and body for code under test in this
// process: the four variables set (null unsets one) and the body served on
// stdin from a memory file, so a body of any size is there before the read.
// Everything is put back when the scope ends.
#pragma once

#include <string_view>

#include "support/cgi_variables.h"

namespace velquarin_test {

class CgiInput {
public:
    CgiInput(const CgiVariables<const char *> &variables, std::string_view body);
    ~CgiInput();
    CgiInput(const CgiInput &) = delete;
    CgiInput &operator=(const CgiInput &) = delete;

private:
    int saved_stdin_ = -1;
};

} // namespace velquarin_test
