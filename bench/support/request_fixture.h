/* SPDX-License-Identifier: ISC */
// A request record holding a given body, as the body stage leaves it, so the
// parser can be measured without standard input.
#pragma once

#include <cstring>
#include <string>

#include <glib.h>

#include "velquarin.h"

namespace velquarin_bench {

inline CgiRequest *request_with_body(const std::string &body)
{
    auto *request = g_new0(CgiRequest, 1);
    request->method = CGI_REQUEST_METHOD_POST;
    request->content_type_str = g_strdup("application/x-www-form-urlencoded");
    request->query_str = g_strdup("");
    request->data_length = body.size();
    request->data = static_cast<char *>(g_malloc(body.size() + 1));
    std::memcpy(request->data, body.data(), body.size());
    request->data[body.size()] = '\0';
    return request;
}

} // namespace velquarin_bench
