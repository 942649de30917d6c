// SPDX-License-Identifier: ISC
// Where size_t has 32 bits, a text can be long enough that its worst-case
// result would not fit in a size: the escapers must refuse it before any
// size wraps round, rather than escape into a buffer sized by the wrapped
// value. Where size_t has 64 bits no such text fits in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "velquarin.h"

namespace {

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

// length bytes of c and a NUL, or null when the memory is not there.
std::unique_ptr<char, FreeDeleter> text_of(std::size_t length, char c)
{
    std::unique_ptr<char, FreeDeleter> text(static_cast<char *>(std::malloc(length + 1)));
    if (text != nullptr) {
        std::memset(text.get(), c, length);
        text.get()[length] = '\0';
    }
    return text;
}

// transform of the shortest text of c whose result, growth bytes for each
// byte and a NUL, is longer than SIZE_MAX.
void expect_refused(char *(*transform)(const char *), std::size_t growth, char c)
{
    if (sizeof(std::size_t) > 4)
        GTEST_SKIP() << "size_t has " << 8 * sizeof(std::size_t) << " bits";
    const std::size_t length = (SIZE_MAX - 1) / growth + 1;
    const auto text = text_of(length, c);
    if (text == nullptr)
        GTEST_SKIP() << "no room for a text of " << length << " bytes";
    EXPECT_EQ(transform(text.get()), nullptr);
}

TEST(NarrowSize, HtmlEscapeOfQuotesBeyondSizeMaxIsRefused)
{
    expect_refused(cgi_util_str_htmlescape, 6, '"');
}

TEST(NarrowSize, UrlEncodeOfPercentSignsBeyondSizeMaxIsRefused)
{
    expect_refused(cgi_util_str_urlencode, 3, '%');
}

} // namespace
