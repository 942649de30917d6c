// SPDX-License-Identifier: ISC
// What may stand in a cookie's value and attributes, by RFC 6265: a
// constexpr class a byte, so each check is one table pass.
#pragma once

#include <string_view>

namespace vq {

// cookie-octet: visible ASCII but '"', ',', ';' and '\'. All a Set-Cookie
// value may hold: anything else a browser would store or send in some
// other form, or take as the value's end.
bool is_cookie_octets(std::string_view value) noexcept;

// A value as a Cookie header brings it: visible ASCII, space and comma
// included, but '"', ';' and '\'. Browsers send what scripts stored, which
// may hold spaces and commas; nothing this library writes does.
bool is_received_cookie_value(std::string_view value) noexcept;

// A Path attribute: any ASCII but control bytes and ';', which would end
// the attribute.
bool is_path_attribute(std::string_view path) noexcept;

// A Domain attribute: letters, digits, '-' and '.', as host names and
// IPv4 addresses are written.
bool is_domain_attribute(std::string_view domain) noexcept;

} // namespace vq
