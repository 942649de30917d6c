// Handing response bytes to the operating system, all of them or a failure.
#pragma once

#include <cstddef>
#include <string_view>

namespace velquarin {

// The most pieces one write takes.
constexpr std::size_t kMaxWritePieces = 16;

// Standard output held for one call: stdout's lock is taken for the
// writer's lifetime, so the program's own stdio output and other threads'
// calls stay in order around the call's bytes.
class StdoutWriter {
public:
    StdoutWriter() noexcept;
    ~StdoutWriter();
    StdoutWriter(const StdoutWriter &) = delete;
    StdoutWriter &operator=(const StdoutWriter &) = delete;

    // Writes the pieces, in order, to descriptor 1; the first write takes
    // along whatever the program left in stdout's own buffer, ahead of
    // them. Waits when the descriptor is non-blocking and full and goes on
    // after signals. False when any byte could not be handed over (a full
    // disk, a closed descriptor, a reader that has gone).
    bool write(const std::string_view *pieces, std::size_t count) noexcept;

private:
    bool program_output_taken_ = false;
};

// Prints the pieces as one call's whole output: returns their total, or -1
// when it would exceed INT_MAX (then nothing is printed) or a byte could
// not be handed over.
int print_pieces(const std::string_view *pieces, std::size_t count) noexcept;

} // namespace velquarin
