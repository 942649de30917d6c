/* SPDX-License-Identifier: ISC */
// Tables of inputs and what a string function must return for them, each
// input run from a block of its own size.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/heap_copy.h"

namespace velquarin_test {

struct Case {
    const char *input;
    const char *expected; // nullptr: the call must return NULL
};

template <std::size_t N> void expect_rows(char *(*transform)(const char *), const Case (&rows)[N])
{
    for (const Case &row : rows) {
        SCOPED_TRACE("input " + describe(row.input));
        HeapText input = heap_copy(row.input);
        Result got(transform(input.get()));
        EXPECT_EQ(describe(got.get()), describe(row.expected));
    }
}

} // namespace velquarin_test
