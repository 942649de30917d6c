// SPDX-License-Identifier: ISC
#include "web/fastcgi/request_environment.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "web/fastcgi/name_value.h"

namespace vq::fcgi {

namespace {

// Far above what a params stream within its cap can need.
constexpr std::size_t kStringsLimit = std::size_t{1} << 30;

bool usable_name(std::string_view name) noexcept
{
    constexpr std::string_view kUnusable{"=\0", 2};
    return !name.empty() && name.find_first_of(kUnusable) == std::string_view::npos;
}

} // namespace

bool RequestEnvironment::enter(const WipingBytes &params) noexcept
{
    strings_.clear();
    pointers_.clear();
    // Every pair takes two length bytes at least and gains "=" and a NUL,
    // so twice the stream holds all the strings, and half of it bounds the
    // pairs: one reservation each, filled in one pass. A value may hold a
    // NUL: its string ends there, as under CGI.
    const std::size_t most_pairs = params.size() / 2;
    auto *text = reinterpret_cast<char *>(strings_.reserve(2 * params.size() + 1, kStringsLimit));
    auto *slots = reinterpret_cast<char **>(
        pointers_.reserve((most_pairs + 1) * sizeof(char *), kStringsLimit));
    if (text == nullptr || slots == nullptr)
        return false;
    char *at = text;
    std::size_t count = 0;
    NameValueReader reader(params.data(), params.size());
    NameValue pair;
    while (reader.next(pair)) {
        if (!usable_name(pair.name))
            continue;
        slots[count++] = at;
        std::memcpy(at, pair.name.data(), pair.name.size());
        at += pair.name.size();
        *at++ = '=';
        std::memcpy(at, pair.value.data(), pair.value.size());
        at += pair.value.size();
        *at++ = '\0';
    }
    slots[count] = nullptr;
    strings_.commit(static_cast<std::size_t>(at - text));
    pointers_.commit((count + 1) * sizeof(char *));
    if (!entered_)
        saved_ = environ;
    environ = slots;
    entered_ = true;
    return true;
}

void RequestEnvironment::leave() noexcept
{
    if (entered_)
        environ = saved_;
    entered_ = false;
    strings_.clear();
    pointers_.clear();
}

void RequestEnvironment::release() noexcept
{
    leave();
    strings_.release();
    pointers_.release();
}

} // namespace vq::fcgi
