// SPDX-License-Identifier: ISC
// The set of a request's cookies: one block holding the record, the
// cookies and a copy of every name and value, so one wipe covers all of it.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <glib.h>

#include "util/wipe.h"
#include "velquarin-web.h"
#include "web/cookie/cookie_header.h"

struct VqCookies {
    std::size_t count;
    std::size_t size; // of the whole block
    VqCookie *cookies;
};

namespace vq {
namespace {

constexpr std::size_t kDefaultMaxCookie = 4096;
constexpr std::size_t kDefaultMaxHeader = 16384;

struct Limits {
    std::size_t cookie;
    std::size_t header;
};

Limits limits_of(const VqCookieLimits *limits) noexcept
{
    const VqCookieLimits given = limits != nullptr ? *limits : VqCookieLimits{0, 0};
    return {given.max_cookie_length != 0 ? given.max_cookie_length : kDefaultMaxCookie,
            given.max_header_length != 0 ? given.max_header_length : kDefaultMaxHeader};
}

// What the cookies kept need: their number and their bytes, each name and
// value with its NUL.
struct Needs {
    std::size_t cookies = 0;
    std::size_t text = 0;
};

// The pass before any allocation: every limit is checked here.
VqResult measure(std::string_view header, const Limits &limits, Needs &needs) noexcept
{
    if (header.size() > limits.header)
        return VQ_ERROR_COOKIE_HEADER_TOO_LONG;
    CookiePiece piece;
    while (next_cookie_piece(header, piece)) {
        if (piece.length > limits.cookie)
            return VQ_ERROR_COOKIE_TOO_LONG;
        if (piece.kept) {
            ++needs.cookies;
            // Never more than the header's own bytes and one NUL a piece.
            needs.text += piece.name.size() + piece.value.size() + 2;
        }
    }
    return VQ_OK;
}

char *copy_text(char *to, std::string_view text) noexcept
{
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    return to + text.size() + 1;
}

// The block, or null when its size would not fit a size_t or memory has
// run out (then nothing is kept, as the form parse does).
VqCookies *allocate(const Needs &needs) noexcept
{
    std::size_t array = 0;
    std::size_t size = 0;
    if (__builtin_mul_overflow(needs.cookies, sizeof(VqCookie), &array) ||
        __builtin_add_overflow(sizeof(VqCookies), array, &size) ||
        __builtin_add_overflow(size, needs.text, &size))
        return nullptr;
    void *block = g_try_malloc(size);
    if (block == nullptr)
        return nullptr;
    auto *cookies = new (block) VqCookies{needs.cookies, size, nullptr};
    cookies->cookies = reinterpret_cast<VqCookie *>(static_cast<char *>(block) + sizeof(VqCookies));
    return cookies;
}

void fill(std::string_view header, VqCookies &cookies) noexcept
{
    char *text = reinterpret_cast<char *>(cookies.cookies + cookies.count);
    std::size_t index = 0;
    CookiePiece piece;
    while (next_cookie_piece(header, piece)) {
        if (!piece.kept)
            continue;
        VqCookie &cookie = cookies.cookies[index++];
        cookie.name = text;
        text = copy_text(text, piece.name);
        cookie.value = text;
        text = copy_text(text, piece.value);
    }
}

VqResult parse(VqCookies **out, const char *header, const VqCookieLimits *given) noexcept
{
    if (out == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    const std::string_view text = header != nullptr ? header : "";
    Needs needs;
    const VqResult measured = measure(text, limits_of(given), needs);
    if (measured != VQ_OK)
        return measured;
    VqCookies *cookies = allocate(needs);
    if (cookies == nullptr)
        return VQ_ERROR_NO_MEMORY;
    fill(text, *cookies);
    *out = cookies;
    return VQ_OK;
}

const VqCookie *cookie_at(const VqCookies *cookies, std::size_t index) noexcept
{
    if (cookies == nullptr || index >= cookies->count)
        return nullptr;
    return &cookies->cookies[index];
}

const char *value_named(const VqCookies *cookies, const char *name) noexcept
{
    if (cookies == nullptr || name == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < cookies->count; ++i) {
        if (std::strcmp(cookies->cookies[i].name, name) == 0)
            return cookies->cookies[i].value;
    }
    return nullptr;
}

// One wipe over the record, the cookies and the text.
void release(VqCookies *cookies) noexcept
{
    if (cookies != nullptr)
        wipe_and_free(cookies, cookies->size);
}

} // namespace
} // namespace vq

extern "C" {

VqResult vq_cookies_read(VqCookies **cookies, const VqCookieLimits *limits) noexcept
{
    return vq::parse(cookies, std::getenv("HTTP_COOKIE"), limits);
}

VqResult vq_cookies_parse(VqCookies **cookies, const char *header,
                          const VqCookieLimits *limits) noexcept
{
    return vq::parse(cookies, header, limits);
}

std::size_t vq_cookies_count(const VqCookies *cookies) noexcept
{
    return cookies != nullptr ? cookies->count : 0;
}

const VqCookie *vq_cookies_at(const VqCookies *cookies, std::size_t index) noexcept
{
    return vq::cookie_at(cookies, index);
}

const char *vq_cookies_get(const VqCookies *cookies, const char *name) noexcept
{
    return vq::value_named(cookies, name);
}

void vq_cookies_free(VqCookies *cookies) noexcept
{
    vq::release(cookies);
}

} // extern "C"
