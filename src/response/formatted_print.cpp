// Three ways to print a format, cheapest first: text and strings written
// where they stand; a short line formatted on the stack; anything longer
// streamed through a buffer on the stack. Whatever held request text on the
// stack is wiped before return.
#include "response/formatted_print.h"

#include <cstdio>
#include <string_view>

#include "response/stdout_write.h"
#include "response/string_format.h"
#include "util/wipe.h"

namespace velquarin {
namespace {

static_assert(kMaxFormatPieces <= kMaxWritePieces);

// A stream of the library's own, whose buffer is on this stack and whose
// every flush goes through the writer: one pass however long the text, and
// no copy of it on the heap.
ssize_t write_formatted(void *writer, const char *bytes, std::size_t size) noexcept
{
    const std::string_view piece{bytes, size};
    return static_cast<StdoutWriter *>(writer)->write(&piece, 1) ? static_cast<ssize_t>(size) : -1;
}

__attribute__((format(printf, 1, 0))) int stream_formatted(const char *format,
                                                           va_list args) noexcept
{
    StdoutWriter writer;
    FILE *stream = fopencookie(&writer, "w", {nullptr, write_formatted, nullptr, nullptr});
    if (stream == nullptr)
        return -1;
    char buffer[4096];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    int count = std::vfprintf(stream, format, args);
    if (std::fclose(stream) != 0)
        count = -1;
    // No more than the text's length ever stood in the buffer.
    wipe(buffer, count >= 0 && static_cast<std::size_t>(count) < sizeof buffer
                     ? static_cast<std::size_t>(count)
                     : sizeof buffer);
    return count;
}

} // namespace

int print_formatted(const char *format, va_list args) noexcept
{
    FormatPieces split;
    if (split_string_format(format, args, split))
        return print_pieces(split.pieces, split.count);

    char line[256];
    va_list again;
    va_copy(again, args);
    int count = std::vsnprintf(line, sizeof line, format, again);
    va_end(again);
    if (count >= 0 && static_cast<std::size_t>(count) < sizeof line) {
        const std::string_view piece{line, static_cast<std::size_t>(count)};
        count = print_pieces(&piece, 1);
    } else if (count >= 0) {
        count = stream_formatted(format, args);
    }
    // What vsnprintf wrote: the text up to the buffer's end and a NUL.
    wipe(line, count >= 0 && static_cast<std::size_t>(count) < sizeof line
                   ? static_cast<std::size_t>(count) + 1
                   : sizeof line);
    return count;
}

} // namespace velquarin
