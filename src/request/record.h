/* SPDX-License-Identifier: ISC */
// Release of the request record and its pairs, shared by the read and
// parse steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "velquarin.h"

namespace vq {

// Releases the record: the two environment copies plainly, the body and
// every key and value wiped. Null does nothing.
void request_free(CgiRequest *request) noexcept;

// Element release for the parsed_data list: key and value wiped, then the
// pair. Null does nothing.
void cgi_request_pair_free(gpointer pair) noexcept;

// The body's length as a size. The field is 64 bits wide on every target;
// where size_t has 32, the body stage never stores more than fits, and no
// buffer can be longer than SIZE_MAX, so a larger value (a record filled in
// by hand) is taken as SIZE_MAX.
constexpr std::size_t data_size(std::uint64_t data_length) noexcept
{
    return data_length < SIZE_MAX ? static_cast<std::size_t>(data_length) : SIZE_MAX;
}

} // namespace vq
