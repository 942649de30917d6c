// SPDX-License-Identifier: ISC
// Compiled with -fno-exceptions (tests/CMakeLists.txt).
#include "support/cxx_print.h"

#include "velquarin.hpp"

namespace velquarin_test {

long long cxx_print(std::string_view text)
{
    return velquarin::response::print(text);
}

} // namespace velquarin_test
