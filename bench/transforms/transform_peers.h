/* SPDX-License-Identifier: ISC */
// What the transforms are measured against, with their signature: GLib's
// nearest functions, whose results g_free releases, and a plain copy of the
// text into fresh memory, whose result free releases.
#pragma once

#include <cstdlib>
#include <cstring>

#include <glib.h>

namespace velquarin_bench {

inline char *glib_unescape(const char *text)
{
    return g_uri_unescape_string(text, nullptr);
}

inline char *glib_escape(const char *text)
{
    return g_uri_escape_string(text, nullptr, FALSE);
}

inline char *glib_markup(const char *text)
{
    return g_markup_escape_text(text, -1);
}

inline void glib_release(char *text)
{
    g_free(text);
}

// strlen, malloc and memcpy: the work of a transform that changes nothing.
inline char *copy_to_fresh(const char *text)
{
    const std::size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace velquarin_bench
