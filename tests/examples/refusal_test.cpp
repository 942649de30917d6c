// SPDX-License-Identifier: ISC
// The status the examples give a failed read, as a table of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "refusal.h"

namespace {

// One call of refusal_for: its three arguments, then the status text it must return. The message
// has no column, since the loop holds every row to the same rule for it.
struct Case {
    CgiRequestResult result;
    const char *content_length; // nullptr: the variable is absent
    // The limit itself is still allowed: with limit 10, "11" expects 413 but "10" expects 400.
    int64_t limit;
    const char *status;
};

// Keeps an absent variable (NULL) apart from an empty one (""), and the quotes make blanks
// visible, as in "11 ".
std::string describe(const char *text)
{
    return text == nullptr ? "NULL" : '"' + std::string(text) + '"';
}

TEST(RefusalFor, Table)
{
    // For a content-length error, absent or empty text expects 411, a decimal number above the
    // limit 413, and the rest 400. Leading blanks and a plus sign are accepted, trailing
    // characters are not: " 11" expects 413, "11 " expects 400.
    static const Case rows[] = {
        {CGI_REQUEST_ERROR_METHOD, nullptr, 10, "405 Method Not Allowed"},
        {CGI_REQUEST_ERROR_METHOD, "5", 10, "405 Method Not Allowed"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, nullptr, 10, "411 Length Required"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "", 10, "411 Length Required"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "11", 10, "413 Content Too Large"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, " 11", 10, "413 Content Too Large"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "\t+011", 10, "413 Content Too Large"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "18446744073709551615", INT64_MAX,
         "413 Content Too Large"},
        // Past the 64-bit range is above any limit.
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "99999999999999999999999", INT64_MAX,
         "413 Content Too Large"},
        // A negative limit refuses every length, 0 included.
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "0", -1, "413 Content Too Large"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "10", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "-1", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "11 ", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "11abc", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "0x20", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, "+", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_CONTENT_LENGTH, " ", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_READ, "5", 10, "400 Bad Request"},
        {CGI_REQUEST_ERROR_INVALID_ARGUMENT, nullptr, 10, "500 Internal Server Error"},
        {CGI_REQUEST_ERROR_ALREADY_PARSED, nullptr, 10, "500 Internal Server Error"},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE("result " + std::to_string(row.result) + ", CONTENT_LENGTH " +
                     describe(row.content_length) + ", limit " + std::to_string(row.limit));
        Refusal refusal = refusal_for(row.result, row.content_length, row.limit);
        EXPECT_STREQ(refusal.status, row.status);
        // Must be fatal: the next line builds a std::string from this pointer, which is undefined
        // for null. A failure here also skips the remaining rows.
        ASSERT_NE(refusal.message, nullptr);
        EXPECT_EQ(std::string(refusal.message).back(), '\n');
    }
}

} // namespace
