// SPDX-License-Identifier: ISC
// Wiping release: zero-fill, then g_free.
#include "util/wipe.h"

#include <cstring>

#include <glib.h>

#include "velquarin.h"

namespace vq {

void wipe(void *buffer, std::size_t count) noexcept
{
    // explicit_bzero lives in the C library, so neither the optimiser nor
    // link-time optimisation can prove the stores dead and remove them.
    explicit_bzero(buffer, count);
}

void wipe_and_free(void *buffer, std::size_t count) noexcept
{
    if (buffer == nullptr)
        return;
    wipe(buffer, count);
    g_free(buffer);
}

void wipe_and_free_str(char *text) noexcept
{
    if (text == nullptr)
        return;
    wipe_and_free(text, std::strlen(text));
}

} // namespace vq

extern "C" {

void cgi_util_zero_free(void *buffer, size_t count) noexcept
{
    vq::wipe_and_free(buffer, count);
}

void cgi_util_zero_free_str(char *str) noexcept
{
    vq::wipe_and_free_str(str);
}

} // extern "C"
