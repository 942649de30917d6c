/* SPDX-License-Identifier: ISC */
// A text placed at every offset of runs of filler: the transforms work on
// wide blocks, so a byte that needs work must be found at every position
// of a block, across block edges and in the tail after the last whole one.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/heap_copy.h"

namespace velquarin_test {

struct Replacement {
    const char *text;     // placed into a run of filler
    const char *replaced; // what it becomes
};

// The text after 0 to 80 filler bytes and before the rest of a run of 0
// to 80, each input in a block of its own size.
inline void expect_at_every_offset(char *(*transform)(const char *), char filler,
                                   const Replacement &replacement)
{
    for (std::size_t length = 0; length <= 80; ++length) {
        for (std::size_t offset = 0; offset <= length; ++offset) {
            const std::string before(offset, filler);
            const std::string after(length - offset, filler);
            const std::string input = before + replacement.text + after;
            const std::string expected = before + replacement.replaced + after;
            HeapText copy = heap_copy(input);
            Result got(transform(copy.get()));
            ASSERT_EQ(describe(got.get()), describe(expected.c_str()))
                << "input " << describe(input.c_str());
        }
    }
}

} // namespace velquarin_test
