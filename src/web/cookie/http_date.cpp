// SPDX-License-Identifier: ISC
#include "web/cookie/http_date.h"

#include <cstddef>
#include <cstring>

namespace vq {
namespace {

// Writes a fixed-width UTC date by integer arithmetic alone. The seconds split into a day number
// and a second of the day, civil_from_days turns the day number into year, month and day, and the
// put_ helpers append each part and return where the next begins. A negative time would break the
// divisions and table indexes.
constexpr char kWeekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

// The proleptic Gregorian date of a day number (0 is 1970-01-01), by
// Howard Hinnant's civil_from_days: years counted from March, so the leap
// day ends a year, in eras of 400 years. Days here are never negative.
CivilDate civil_from_days(std::int64_t days) noexcept
{
    // Day 0 gives era 4, day_of_era 135080, year_of_era 369, day_of_year 306 and shifted_month 10:
    // 1 January 1970.
    days += 719468; // from 0000-03-01
    const std::int64_t era = days / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Taking out the leap days first makes every year 365 long; the last term keeps an era's final
    // day, 146096, in year 399 instead of 400.
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Five months from March last 153 days.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153; // 0 is March
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February close a March-based year, so they belong to the next calendar year.
    const std::int64_t year =
        static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

char *put_digits(char *out, unsigned value, int width) noexcept
{
    // Filled from the right, so 6 in width 2 becomes "06"; digits beyond width are lost.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

char *put_text(char *out, const char *text, std::size_t length) noexcept
{
    std::memcpy(out, text, length);
    return out + length;
}

} // namespace

void format_http_date(std::int64_t seconds, char *out) noexcept
{
    const std::int64_t days = seconds / 86400;
    const auto second_of_day = static_cast<unsigned>(seconds % 86400);
    const CivilDate date = civil_from_days(days);
    // 1970-01-01 was a Thursday.
    out = put_text(out, kWeekdays[(days + 4) % 7], 3);
    out = put_text(out, ", ", 2);
    out = put_digits(out, date.day, 2);
    out = put_text(out, " ", 1);
    out = put_text(out, kMonths[date.month - 1], 3);
    out = put_text(out, " ", 1);
    out = put_digits(out, static_cast<unsigned>(date.year), 4);
    out = put_text(out, " ", 1);
    out = put_digits(out, second_of_day / 3600, 2);
    out = put_text(out, ":", 1);
    // Second 31777 is minute 529 of the day, which leaves 49 past the hour.
    out = put_digits(out, second_of_day / 60 % 60, 2);
    out = put_text(out, ":", 1);
    out = put_digits(out, second_of_day % 60, 2);
    put_text(out, " GMT", 4);
}

} // namespace vq
