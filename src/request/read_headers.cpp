// SPDX-License-Identifier: ISC
// Header stage: REQUEST_METHOD, CONTENT_TYPE and QUERY_STRING into a new record.
#include "request/read_stages.h"

#include <glib.h>

#include "velquarin.h"

namespace vq {
namespace {

// The whole string has to match, case included: "text/html; charset=utf-8" yields OTHER, as does
// an unset variable, since g_strcmp0 accepts null and finds it equal to no entry.
CgiContentType classify_content_type(const char *content_type) noexcept
{
    struct Known {
        const char *text;
        CgiContentType type;
    };
    static constexpr Known kKnown[] = {
        {"text/html", CGI_CONTENT_TYPE_TEXT_HTML},
        {"text/plain", CGI_CONTENT_TYPE_TEXT_PLAIN},
        {"text/xml", CGI_CONTENT_TYPE_TEXT_XML},
        {"application/json", CGI_CONTENT_TYPE_APPLICATION_JSON},
    };
    for (const Known &known : kKnown) {
        if (g_strcmp0(content_type, known.text) == 0)
            return known.type;
    }
    return CGI_CONTENT_TYPE_OTHER;
}

// Exact and case-sensitive: "get" and "HEAD" are not methods we serve.
CgiRequestMethod classify_method(const char *method) noexcept
{
    if (g_strcmp0(method, "GET") == 0)
        return CGI_REQUEST_METHOD_GET;
    if (g_strcmp0(method, "POST") == 0)
        return CGI_REQUEST_METHOD_POST;
    return CGI_REQUEST_METHOD_NONE;
}

// g_strdup alone would return null for an unset variable; this way the record's strings are never
// null, and request_free releases them.
char *copy_or_empty(const char *text) noexcept
{
    return g_strdup(text != nullptr ? text : "");
}

} // namespace

CgiRequestResult read_header_stage(CgiRequest *&request) noexcept
{
    const CgiRequestMethod method = classify_method(g_getenv("REQUEST_METHOD"));
    // Refused before anything is allocated, so the caller's pointer keeps its value.
    if (method == CGI_REQUEST_METHOD_NONE)
        return CGI_REQUEST_ERROR_METHOD;

    // The zeroed fields matter later: null data tells read_body_stage that no body was read yet,
    // null parsed_data tells parse_form the same of parsing.
    auto *record = g_new0(CgiRequest, 1);
    record->method = method;
    const char *content_type = g_getenv("CONTENT_TYPE");
    record->content_type = classify_content_type(content_type);
    record->content_type_str = copy_or_empty(content_type);
    record->query_str = copy_or_empty(g_getenv("QUERY_STRING"));
    // Overwrites the old pointer without releasing it; an earlier record is the caller's to free
    // first.
    request = record;
    return CGI_REQUEST_OK;
}

} // namespace vq

extern "C" {

CgiRequestResult cgi_request_read_headers(CgiRequest **request) noexcept
{
    return request != nullptr ? vq::read_header_stage(*request)
                              : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

} // extern "C"
