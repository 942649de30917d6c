/* SPDX-License-Identifier: ISC */
// The allocation floor of the form parser: the list it returns, built without
// scanning or decoding, so that parse time can be set against what its
// allocations alone cost.
#pragma once

#include <cstddef>
#include <string>

#include <glib.h>

namespace velquarin_bench {

// The floor's bodies repeat one pair; it is decoded once, beforehand, so
// that building the list reads nothing per pair.
struct RepeatedPair {
    std::string key;
    std::string value;
    std::size_t count = 0;
};

// The body's pair and how often it comes; count 0 when the body holds more
// than one kind of pair, or one that does not decode.
RepeatedPair repeated_pair(const std::string &body);

// The list the parser returns for such a body: per pair, in source order, a
// GLib list link (g_list_alloc, as the parser takes it), a pair record
// (g_new, as the parser: both fields are set) and the key and value, each
// its own malloc block of the decoded size holding the decoded bytes.
// Released like a parse, through the record's release.
GList *floor_list(const RepeatedPair &repeated);

// Whether two lists of pairs hold the same keys and values in the same order.
bool same_pairs(const GList *a, const GList *b);

} // namespace velquarin_bench
