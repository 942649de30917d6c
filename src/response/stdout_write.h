// Handing response bytes to the operating system, all of them or a failure.
#pragma once

#include <cstddef>
#include <string_view>

namespace velquarin {

// Writes the pieces, in order, to descriptor 1, after whatever the
// program left in stdout's own buffer. Waits when the descriptor is
// non-blocking and full and goes on after signals. False when any byte
// could not be handed over (a full disk, a closed descriptor, a reader
// that has gone).
bool write_stdout(const std::string_view *pieces, std::size_t count) noexcept;

} // namespace velquarin
