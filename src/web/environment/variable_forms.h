// SPDX-License-Identifier: ISC
// The forms the CGI meta-variables take (RFC 3875, 4.1): each check says
// whether a value the server set is of its variable's form, so a program
// never acts on a malformed one.
#pragma once

#include <string_view>

namespace vq {

// A port: 1 to 65535 in plain decimal, no sign, space or leading zero;
// -1 otherwise ("80x" is no port, not port 80).
int port_number(std::string_view text) noexcept;

// An IPv4 or IPv6 address, as inet_pton(3) reads them.
bool is_ip_address(std::string_view text) noexcept;

// A host name or IPv4 address (letters, digits, '.', '-', '_'), or an
// IPv6 address in brackets.
bool is_server_name(std::string_view text) noexcept;

// "" or a path starting with '/'.
bool is_script_path(std::string_view text) noexcept;

// "<letters>/<digits>[.<digits>]", such as "HTTP/1.1", or "INCLUDED".
bool is_protocol(std::string_view text) noexcept;

// A request target as sent: no space or control byte, not empty.
bool is_request_target(std::string_view text) noexcept;

// "on" or "1" in any case: how servers say a request came over TLS.
bool is_on(std::string_view text) noexcept;

} // namespace vq
