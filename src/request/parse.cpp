// SPDX-License-Identifier: ISC
// Form data: split at '&' and the first '=', decode both sides, look up.
#include <cstring>
#include <string_view>

#include <glib.h>

#include "request/record.h"
#include "util/byte_scan.h"
#include "util/list_builder.h"
#include "util/url.h"
#include "velquarin.h"

namespace vq {
namespace {

// The body when it is not empty, else the query string. The body is bytes
// but form data is text: it ends at its first NUL byte.
bool form_source(const CgiRequest &request, std::string_view *source) noexcept
{
    if (request.data_length != 0) {
        if (request.data == nullptr)
            return false;
        *source = {request.data, strnlen(request.data, data_size(request.data_length))};
        return true;
    }
    if (request.query_str == nullptr)
        return false;
    *source = request.query_str;
    return true;
}

// Decodes both sides of the segment [begin, end) at its first '=' into a
// new pair. The decoder may load from the rest of the source, which spares
// the short keys and values most forms have its byte-at-a-time code.
CgiRequestPair *decode_pair(const char *begin, const char *equals, const char *end,
                            const char *source_end) noexcept
{
    auto *pair = g_new(CgiRequestPair, 1);
    pair->key = url_decode(begin, static_cast<std::size_t>(equals - begin),
                           static_cast<std::size_t>(source_end - begin));
    pair->value = url_decode(equals + 1, static_cast<std::size_t>(end - equals - 1),
                             static_cast<std::size_t>(source_end - equals - 1));
    return pair;
}

// Works on the source in place instead of cutting a working copy: nothing
// is written, so no copy of the body exists to be wiped afterwards. Each
// '&' ends a segment; a segment without '=' is no pair.
GList *parse_pairs(std::string_view source) noexcept
{
    ListBuilder pairs;
    const char *const end = source.data() + source.size();
    for (const char *segment = source.data();;) {
        const DelimiterScan scan = scan_to_delimiter(segment, end, '&', '=');
        if (scan.mark != nullptr)
            pairs.append(decode_pair(segment, scan.mark, scan.delimiter, end));
        if (scan.delimiter == end)
            break;
        segment = scan.delimiter + 1;
    }
    return pairs.list();
}

CgiRequestResult parse_form(CgiRequest &request) noexcept
{
    if (request.parsed_data != nullptr)
        return CGI_REQUEST_ERROR_ALREADY_PARSED;
    std::string_view source;
    if (form_source(request, &source))
        request.parsed_data = parse_pairs(source);
    return CGI_REQUEST_OK;
}

const char *find_value(const CgiRequest &request, const char *key) noexcept
{
    for (const GList *link = request.parsed_data; link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        if (g_strcmp0(pair->key, key) == 0)
            return pair->value;
    }
    return nullptr;
}

} // namespace
} // namespace vq

extern "C" {

CgiRequestResult cgi_request_parse(CgiRequest *request) noexcept
{
    return request != nullptr ? vq::parse_form(*request) : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

const char *cgi_request_get_value(const CgiRequest *request, const char *key) noexcept
{
    return request != nullptr ? vq::find_value(*request, key) : nullptr;
}

} // extern "C"
