// SPDX-License-Identifier: ISC
// Three ways to print a format, cheapest first: text and strings written
// where they stand; a short line formatted on the stack; anything longer
// formatted again into a block of its size. Whatever held the text is wiped.
#include "response/formatted_print.h"

#include <cstdio>
#include <string_view>

#include "io/cancel_cleanup.h"
#include "response/print_pieces.h"
#include "response/string_format.h"
#include "util/wipe.h"

namespace vq {
namespace {

static_assert(kMaxFormatPieces <= kMaxPrintPieces);

// Formats again into a block of the text's exact size, wiped before its
// release: the text may be request bytes.
__attribute__((format(printf, 1, 0))) int print_long(const char *format, va_list args,
                                                     std::size_t length) noexcept
{
    WipingBuffer text(length + 1);
    if (!text || std::vsnprintf(text.get(), length + 1, format, args) != static_cast<int>(length))
        return -1;
    const std::string_view piece{text.get(), length};
    return io::run_with_cancel_cleanup(WipingBuffer::release_on_cancel, &text,
                                       [&] { return print_pieces(&piece, 1); });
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
        count = print_long(format, args, static_cast<std::size_t>(count));
    }
    // What vsnprintf wrote: the text up to the buffer's end and a NUL.
    wipe(line, count >= 0 && static_cast<std::size_t>(count) < sizeof line
                   ? static_cast<std::size_t>(count) + 1
                   : sizeof line);
    return count;
}

} // namespace vq
