/* SPDX-License-Identifier: ISC */
// A form body as browsers send it, the same bytes in every run.
#pragma once

#include <cstddef>
#include <string>

namespace velquarin_web_bench {

// Fields of a long feedback form (names, addresses, comments) in a dozen
// languages and scripts, URL-encoded as a browser encodes
// application/x-www-form-urlencoded: letters, digits and *-._ as they
// are, a space as '+', every other byte as %XX. Each key is once in the
// body; the body ends between fields, at n bytes or just under.
std::string realistic_form(std::size_t n);

} // namespace velquarin_web_bench
