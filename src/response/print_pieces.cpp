// SPDX-License-Identifier: ISC
#include "response/print_pieces.h"

#include <climits>

namespace vq {

int print_pieces(const std::string_view *pieces, std::size_t count) noexcept
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Pieces may repeat one long string: the sum must not wrap.
        if (pieces[i].size() > std::size_t{INT_MAX} - total)
            return -1;
        total += pieces[i].size();
    }
    return io::write_stdout(pieces, count) ? static_cast<int>(total) : -1;
}

} // namespace vq
