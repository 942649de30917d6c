// SPDX-License-Identifier: ISC
// A request header by its HTTP name, through the variable the server puts
// it in: "User-Agent" in HTTP_USER_AGENT.
#pragma once

#include <string_view>

namespace vq {

// The header's value, or null when it is not set, holds a control byte, or
// the name is refused: not letters, digits and '-' only (servers turn the
// other marks into '_', so "X_Id" and "X.Id" would read X-Id's variable),
// or "Proxy", whose HTTP_PROXY is where many programs look for their
// outgoing proxy (the "httpoxy" attacks).
const char *request_header(std::string_view name) noexcept;

} // namespace vq
