/* SPDX-License-Identifier: ISC */
// A leak check that a forked child can make before it ends: under
// LeakSanitizer every block that no pointer reaches is a leak. The
// memcheck build needs none of this: valgrind checks each child at its exit.
#pragma once

#include <optional>

namespace velquarin_test {

// Whether a block was leaked, or nothing when the program runs without
// LeakSanitizer.
std::optional<bool> leaks_found();

} // namespace velquarin_test
