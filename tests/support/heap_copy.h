// Test inputs copied to exact-size heap blocks, so a read past the end of
// a row's text is caught by the address sanitizer.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <glib.h>

#include "velquarin.h"

namespace velquarin_test {

struct GFreeDeleter {
    void operator()(char *p) const { g_free(p); }
};
using HeapText = std::unique_ptr<char, GFreeDeleter>;

inline HeapText heap_copy(const char *text)
{
    return HeapText(text != nullptr ? g_strdup(text) : nullptr);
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
