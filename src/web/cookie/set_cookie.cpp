// SPDX-License-Identifier: ISC
#include "web/cookie/set_cookie.h"

#include <cstdint>

#include "response/header_line.h"
#include "web/ascii_text.h"
#include "web/cookie/cookie_bytes.h"

namespace vq {
namespace {

// What browsers store at most (RFC 6265bis): a longer cookie or attribute
// is dropped or ignored, so it is refused here rather than lost there.
constexpr std::size_t kMostNameAndValue = 4096;
constexpr std::size_t kMostAttribute = 1024;

constexpr unsigned kKnownFlags = VQ_COOKIE_WITHOUT_SECURE | VQ_COOKIE_WITHOUT_HTTP_ONLY;

// The attributes that end every line, by SameSite and the two flags.
constexpr std::string_view kEndings[3][4] = {
    {"; Secure; HttpOnly; SameSite=Lax", "; HttpOnly; SameSite=Lax", "; Secure; SameSite=Lax",
     "; SameSite=Lax"},
    {"; Secure; HttpOnly; SameSite=Strict", "; HttpOnly; SameSite=Strict",
     "; Secure; SameSite=Strict", "; SameSite=Strict"},
    {"; Secure; HttpOnly; SameSite=None", "; HttpOnly; SameSite=None", "; Secure; SameSite=None",
     "; SameSite=None"},
};

constexpr std::string_view kEpoch = "Thu, 01 Jan 1970 00:00:00 GMT";

// Labels of letters, digits and '-' joined by '.', one '.' allowed before.
bool is_domain(std::string_view domain) noexcept
{
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty() || domain.size() > kMostAttribute || !is_domain_attribute(domain))
        return false;
    return domain.front() != '.' && domain.back() != '.' &&
           domain.find("..") == std::string_view::npos;
}

bool is_path(std::string_view path) noexcept
{
    return !path.empty() && path.front() == '/' && path.size() <= kMostAttribute &&
           is_path_attribute(path);
}

struct Attributes {
    std::string_view path = "/";
    std::string_view domain; // empty: none
    std::int64_t max_age = 0;
    std::int64_t expires = 0;
    unsigned same_site = VQ_SAME_SITE_LAX;
    unsigned flags = 0;
};

bool read_options(const VqCookieOptions *options, Attributes &out) noexcept
{
    if (options == nullptr)
        return true;
    if (options->path != nullptr)
        out.path = options->path;
    if (options->domain != nullptr) {
        out.domain = options->domain;
        if (!is_domain(out.domain))
            return false;
    }
    out.max_age = options->max_age;
    out.expires = options->expires;
    out.same_site = options->same_site;
    out.flags = options->flags;
    return is_path(out.path) && out.same_site <= VQ_SAME_SITE_NONE &&
           (out.flags & ~kKnownFlags) == 0;
}

bool secure(const Attributes &a) noexcept
{
    return (a.flags & VQ_COOKIE_WITHOUT_SECURE) == 0;
}

// The name's rules, and those its prefix adds: browsers drop a prefixed
// cookie that breaks them, whatever the case of the prefix.
bool name_allowed(std::string_view name, const Attributes &a) noexcept
{
    if (!is_token(name))
        return false;
    if (a.same_site == VQ_SAME_SITE_NONE && !secure(a))
        return false;
    if (starts_with_ignoring_case(name, "__Secure-"))
        return secure(a);
    if (starts_with_ignoring_case(name, "__Host-"))
        return secure(a) && a.path == "/" && a.domain.empty();
    return true;
}

// Not std::to_chars: libc++ keeps it in its library, which this one does
// not link. value is not negative; out has room for its 19 digits.
template <std::size_t Size> std::string_view decimal(std::int64_t value, char (&out)[Size]) noexcept
{
    char *const end = out + Size;
    char *first = end;
    auto left = static_cast<std::uint64_t>(value);
    do {
        *--first = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    return {first, static_cast<std::size_t>(end - first)};
}

void add(SetCookie &line, std::string_view piece) noexcept
{
    line.pieces[line.count++] = piece;
}

void add_attributes(SetCookie &line, const Attributes &a, std::string_view expires,
                    std::string_view max_age) noexcept
{
    if (!expires.empty()) {
        add(line, "; Expires=");
        add(line, expires);
    }
    if (!max_age.empty()) {
        add(line, "; Max-Age=");
        add(line, max_age);
    }
    if (!a.domain.empty()) {
        add(line, "; Domain=");
        add(line, a.domain);
    }
    add(line, "; Path=");
    add(line, a.path);
    add(line, kEndings[a.same_site][a.flags]);
}

} // namespace

bool make_set_cookie(const char *name, const char *value, const VqCookieOptions *options,
                     SetCookie &line) noexcept
{
    Attributes a;
    if (name == nullptr || value == nullptr || !read_options(options, a))
        return false;
    const std::string_view name_text = name;
    const std::string_view value_text = value;
    if (!name_allowed(name_text, a) || !is_cookie_octets(value_text) ||
        name_text.size() > kMostNameAndValue - value_text.size() ||
        value_text.size() > kMostNameAndValue)
        return false;
    if (a.max_age < 0 || a.expires < 0 || a.expires > kLatestHttpDate)
        return false;

    std::string_view expires;
    if (a.expires != 0) {
        format_http_date(a.expires, line.expires);
        expires = {line.expires, kHttpDateLength};
    }
    std::string_view max_age;
    if (a.max_age != 0)
        max_age = decimal(a.max_age, line.max_age);
    line.count = 0;
    add(line, name_text);
    add(line, "=");
    add(line, value_text);
    add_attributes(line, a, expires, max_age);
    return true;
}

bool make_cookie_deletion(const char *name, const VqCookieOptions *options,
                          SetCookie &line) noexcept
{
    Attributes a;
    if (name == nullptr || !read_options(options, a))
        return false;
    const std::string_view name_text = name;
    if (!name_allowed(name_text, a) || name_text.size() > kMostNameAndValue)
        return false;
    line.count = 0;
    add(line, name_text);
    add(line, "=");
    // Max-Age=0 for the browsers of today, a date long past for those
    // that know only Expires.
    add_attributes(line, a, kEpoch, "0");
    return true;
}

} // namespace vq
