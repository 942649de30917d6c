/* SPDX-License-Identifier: ISC */
// How a fuzz target reports a broken property: name it and abort, so that
// libFuzzer keeps the input and the replay test fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velquarin_fuzz {

inline void require(bool holds, const char *property)
{
    if (holds)
        return;
    std::fputs("property failed: ", stderr);
    std::fputs(property, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace velquarin_fuzz
