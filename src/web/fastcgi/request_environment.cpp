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
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

bool RequestEnvironment::enter(const WipingBytes &params) noexcept
{
    strings_.clear();
    pointers_.clear();
    // The strings go into one block that may move while it grows, so each
    // string's offset is noted first and made a pointer at the end. A value
    // may hold a NUL: its string then ends there, as under CGI.
    NameValueReader reader(params.data(), params.size());
    NameValue pair;
    bool fits = true;
    while (fits && reader.next(pair)) {
        if (!usable_name(pair.name))
            continue;
        const std::size_t offset = strings_.size();
        const char equals = '=';
        const char end = '\0';
        fits = pointers_.append(&offset, sizeof offset, kStringsLimit) &&
               strings_.append(pair.name.data(), pair.name.size(), kStringsLimit) &&
               strings_.append(&equals, 1, kStringsLimit) &&
               strings_.append(pair.value.data(), pair.value.size(), kStringsLimit) &&
               strings_.append(&end, 1, kStringsLimit);
    }
    const char *const last = nullptr;
    if (!fits || !pointers_.append(&last, sizeof last, kStringsLimit)) {
        strings_.clear();
        pointers_.clear();
        return false;
    }
    static_assert(sizeof(std::size_t) == sizeof(char *));
    const std::size_t count = pointers_.size() / sizeof(char *) - 1;
    auto *slots = reinterpret_cast<char **>(pointers_.data());
    auto *base = reinterpret_cast<char *>(strings_.data());
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t offset = 0;
        std::memcpy(&offset, pointers_.data() + i * sizeof offset, sizeof offset);
        slots[i] = base + offset;
    }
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
