// SPDX-License-Identifier: ISC
// The request record: its release and its accessors.
#include "request/record.h"

#include <glib.h>

#include "util/wipe.h"
#include "velquarin.h"

// The enumerations cross the boundary as 32-bit values.
static_assert(sizeof(CgiRequestMethod) == 4);
static_assert(sizeof(CgiContentType) == 4);
static_assert(sizeof(CgiRequestResult) == 4);

namespace vq {

// Takes a gpointer so that g_list_free_full can call it directly on each link's data.
void cgi_request_pair_free(gpointer pair) noexcept
{
    auto *p = static_cast<CgiRequestPair *>(pair);
    if (p == nullptr)
        return;
    wipe_and_free_str(p->key);
    wipe_and_free_str(p->value);
    g_free(p);
}

void request_free(CgiRequest *request) noexcept
{
    if (request == nullptr)
        return;
    // A query string carries tokens as often as a body does, and a process
    // that serves many requests (FastCGI) must not leave one request's
    // copies in freed memory for the next.
    wipe_and_free_str(request->content_type_str);
    wipe_and_free_str(request->query_str);
    wipe_and_free(request->data, data_size(request->data_length));
    g_list_free_full(request->parsed_data, cgi_request_pair_free);
    g_free(request);
}

} // namespace vq

extern "C" {

void cgi_request_free(CgiRequest *request) noexcept
{
    vq::request_free(request);
}

// The header stage never stores CGI_REQUEST_METHOD_NONE, so for its records that answer means a
// null request.
CgiRequestMethod cgi_request_get_method(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->method : CGI_REQUEST_METHOD_NONE;
}

CgiContentType cgi_request_get_content_type(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->content_type : CGI_CONTENT_TYPE_OTHER;
}

// The string remains the record's: it is valid until cgi_request_free and not for the caller to
// free.
const char *cgi_request_get_content_type_str(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->content_type_str : nullptr;
}

const char *cgi_request_get_query_str(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->query_str : nullptr;
}

uint64_t cgi_request_get_data_length(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->data_length : 0;
}

// Null until the body stage succeeds, then a string even for GET, where it is empty. A body may
// contain NUL bytes, so take its size from cgi_request_get_data_length.
const char *cgi_request_get_data(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->data : nullptr;
}

GList *cgi_request_get_parsed_data(const CgiRequest *request) noexcept
{
    return request != nullptr ? request->parsed_data : nullptr;
}

} // extern "C"
