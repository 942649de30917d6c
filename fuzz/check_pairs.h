/* SPDX-License-Identifier: ISC */
// Checks a parsed request against the form model: one pair per segment
// holding '=', each side decoded, lookup by first match, and a second parse
// refused once pairs exist.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <velquarin.h>

#include "check.h"
#include "support/form_model.h"

namespace velquarin_fuzz {

using velquarin_test::model_pairs;
using velquarin_test::ModelPair;

inline bool same_text(const char *actual, const std::optional<std::string> &expected)
{
    if (actual == nullptr || !expected)
        return actual == nullptr && !expected;
    return *expected == actual;
}

// Lookups walk the list, so checking every key of a long input would make
// each run quadratic; the first keys and the last one cover the walk.
constexpr std::size_t kLookupsChecked = 64;

inline void check_lookups(const CgiRequest *request, const std::vector<ModelPair> &expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i >= kLookupsChecked && i + 1 != expected.size())
            continue;
        const std::optional<std::string> &key = expected[i].key;
        std::size_t first = 0;
        while (expected[first].key != key)
            ++first;
        const char *value = cgi_request_get_value(request, key ? key->c_str() : nullptr);
        require(same_text(value, expected[first].value),
                "lookup gives the value of the first pair with that key");
    }
}

inline void check_parsed_pairs(CgiRequest *request, std::string_view source)
{
    const std::vector<ModelPair> expected = model_pairs(source);
    GList *const pairs = cgi_request_get_parsed_data(request);
    require(g_list_length(pairs) == expected.size(), "one pair per '&'-segment holding '='");

    std::size_t i = 0;
    for (const GList *link = pairs; link != nullptr; link = link->next, ++i) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        require(pair != nullptr, "every list element is a pair");
        require(same_text(pair->key, expected[i].key),
                "a key is its decoded text, NULL when it does not decode");
        require(same_text(pair->value, expected[i].value),
                "a value is its decoded text, NULL when it does not decode");
    }
    check_lookups(request, expected);

    const CgiRequestResult again = cgi_request_parse(request);
    require(again == (expected.empty() ? CGI_REQUEST_OK : CGI_REQUEST_ERROR_ALREADY_PARSED),
            "a second parse is refused exactly when pairs exist");
    require(cgi_request_get_parsed_data(request) == pairs &&
                g_list_length(pairs) == expected.size(),
            "a second parse leaves the pairs as they were");
}

} // namespace velquarin_fuzz
