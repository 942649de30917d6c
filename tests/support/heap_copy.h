/* SPDX-License-Identifier: ISC */
// Test inputs copied to exact-size heap blocks, so a read past the end of
// a row's text is caught by the address sanitizer, and a test that watches
// releases sees a block of its own.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>

#include "velquarin.h"

namespace velquarin_test {

struct GFreeDeleter {
    void operator()(char *p) const { g_free(p); }
};
using HeapText = std::unique_ptr<char, GFreeDeleter>;

// The bytes, NUL bytes included, and a terminator after them, in a block
// from g_malloc.
inline HeapText heap_copy(std::string_view bytes)
{
    auto *block = static_cast<char *>(g_malloc(bytes.size() + 1));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    return HeapText(block);
}

// A null text stays null, for the rows that hand the library NULL.
inline HeapText heap_copy(const char *text)
{
    return text != nullptr ? heap_copy(std::string_view(text)) : HeapText();
}

// Owns a cgi_util_str_* result and releases it the way callers must.
struct ZeroFreeDeleter {
    void operator()(char *p) const { cgi_util_zero_free_str(p); }
};
using Result = std::unique_ptr<char, ZeroFreeDeleter>;

// "NULL" for a null result, the text quoted otherwise: readable failures.
inline std::string describe(const char *text)
{
    return text != nullptr ? '"' + std::string(text) + '"' : std::string("NULL");
}

} // namespace velquarin_test
