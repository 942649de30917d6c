// SPDX-License-Identifier: ISC
// An HTTP date (RFC 9110's IMF-fixdate), "Sun, 06 Nov 1994 08:49:37 GMT",
// made from the time alone: no time zone, no locale, no C library call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

constexpr std::size_t kHttpDateLength = 29;
// The last second a four-digit year can write: 9999-12-31 23:59:59 UTC.
constexpr std::int64_t kLatestHttpDate = 253402300799;

// Writes the date of seconds since 1970-01-01 00:00:00 UTC, from 0 to
// kLatestHttpDate, as kHttpDateLength bytes at out (no NUL).
void format_http_date(std::int64_t seconds, char *out) noexcept;

} // namespace vq
