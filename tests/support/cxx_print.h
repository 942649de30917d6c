/* SPDX-License-Identifier: ISC */
// velquarin::response::print() as a C++ program built without exceptions
// calls it. Built with exceptions, a thread cancelled inside any noexcept
// function ends the program in std::terminate; built without them, the
// cancellation unwinds it like C code, and the header's cleanup runs.
#pragma once

#include <string_view>

namespace velquarin_test {

long long cxx_print(std::string_view text);

} // namespace velquarin_test
