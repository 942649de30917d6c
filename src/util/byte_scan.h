/* SPDX-License-Identifier: ISC */
// Where a piece of text ends at a delimiter, and the first of another byte
// before it: the form parser's split at '&' and '='.
#pragma once

#include <cstddef>
#include <cstring>

#include "util/byte_block.h"

namespace vq {

struct DelimiterScan {
    const char *delimiter; // the first delimiter, or the end of the text
    const char *mark;      // the first mark before it, or null
};

#if VELQUARIN_BYTE_BLOCKS

// One scan of sixteen bytes at a time: most pieces are a few dozen bytes,
// for which two memchr calls cost more than the search itself.
inline DelimiterScan scan_to_delimiter(const char *begin, const char *end, char delimiter,
                                       char mark) noexcept
{
    const char *first_mark = nullptr;
    const char *p = begin;
    while (static_cast<std::size_t>(end - p) >= kBlockSize) {
        const ByteBlock block = load_block(reinterpret_cast<const unsigned char *>(p));
        const unsigned delimiters =
            lane_bits(lanes_equal(block, static_cast<unsigned char>(delimiter)));
        unsigned marks = lane_bits(lanes_equal(block, static_cast<unsigned char>(mark)));
        // Only a mark before the delimiter counts.
        if (delimiters != 0)
            marks &= (delimiters & (0u - delimiters)) - 1;
        if (first_mark == nullptr && marks != 0)
            first_mark = p + first_bit(marks);
        if (delimiters != 0)
            return {p + first_bit(delimiters), first_mark};
        p += kBlockSize;
    }
    for (; p < end && *p != delimiter; ++p)
        if (*p == mark && first_mark == nullptr)
            first_mark = p;
    return {p, first_mark};
}

#else

// Bytes a search looks at itself before it hands the rest to memchr: most
// pieces are shorter, and for them the call costs more than the search.
constexpr std::ptrdiff_t kShortScan = 32;

// The first c in [p, end), or end. The C library's memchr picks vector code
// for the processor it runs on (SSE2 on most i386 machines, the vector
// facility on IBM z13 and later), which a build for the baseline cannot.
inline const char *find_byte(const char *p, const char *end, char c) noexcept
{
    const char *const short_end = end - p > kShortScan ? p + kShortScan : end;
    for (; p < short_end; ++p)
        if (*p == c)
            return p;
    if (p == end)
        return end;
    const void *found = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return found != nullptr ? static_cast<const char *>(found) : end;
}

// Two searches, each memchr's beyond its first few bytes.
inline DelimiterScan scan_to_delimiter(const char *begin, const char *end, char delimiter,
                                       char mark) noexcept
{
    const char *const found = find_byte(begin, end, delimiter);
    const char *const first_mark = find_byte(begin, found, mark);
    return {found, first_mark != found ? first_mark : nullptr};
}

#endif

} // namespace vq
