// SPDX-License-Identifier: ISC
// The core's internal wipe, for test programs that compile the companion's
// sources themselves (the secrets control, the fuzz replay): the core's own
// source would define its exported names too, which these programs get
// from the library, shared or static.
#include <cstring>

#include "util/wipe.h"

namespace vq {

void wipe(void *buffer, std::size_t count) noexcept
{
    explicit_bzero(buffer, count);
}

} // namespace vq
