// Release of the request record and its pairs, shared by the read and
// parse steps.
#pragma once

#include <glib.h>

#include "velquarin.h"

namespace velquarin {

// Releases the record: the two environment copies plainly, the body and
// every key and value wiped. Null does nothing.
void request_free(CgiRequest *request) noexcept;

// Element release for the parsed_data list: key and value wiped, then the
// pair. Null does nothing.
void cgi_request_pair_free(gpointer pair) noexcept;

} // namespace velquarin
