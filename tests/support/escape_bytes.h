/* SPDX-License-Identifier: ISC */
// Any bytes as one readable line, for failure messages and reports.
#pragma once

#include <string>
#include <string_view>

namespace velquarin_test {

// Printable ASCII stays, backslash and every other byte become \xNN:
// readable in a failure message and free of line breaks.
std::string escape_bytes(std::string_view bytes);

// Every byte as a %XX escape, so that no byte of text stands raw in a
// query string.
std::string percent_encoded(std::string_view text);

} // namespace velquarin_test
