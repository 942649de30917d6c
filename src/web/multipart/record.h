// SPDX-License-Identifier: ISC
// What vq_multipart_parse hands out: one block holding the record, its
// part table and the parts' strings, wiped whole when released.
#pragma once

#include <cstddef>

#include "velquarin-web.h"

struct VqMultipart {
    std::size_t count;
    std::size_t block_size; // the whole block, for the wipe
    VqMultipartPart *parts; // inside the block, right after this record
};
