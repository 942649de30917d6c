// Form data: split at '&' and the first '=', decode both sides, look up.
#include <cstring>
#include <string_view>

#include <glib.h>

#include "request/record.h"
#include "util/byte_scan.h"
#include "util/list_builder.h"
#include "util/url.h"
#include "velquarin.h"

namespace velquarin {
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

// One '&'-separated piece of the source and the position of its first '='
// (null when it has none).
struct Segment {
    std::string_view text;
    const char *equals;
};

// Where the segment starting at begin ends, and its first '='.
Segment next_segment(const char *begin, const char *end) noexcept
{
    const DelimiterScan scan = scan_to_delimiter(begin, end, '&', '=');
    return {{begin, static_cast<std::size_t>(scan.delimiter - begin)}, scan.mark};
}

// Decodes both sides of a segment that has an '=' into a new pair.
CgiRequestPair *decode_pair(Segment segment) noexcept
{
    const auto key_length = static_cast<std::size_t>(segment.equals - segment.text.data());
    auto *pair = g_new(CgiRequestPair, 1);
    pair->key = url_decode(segment.text.data(), key_length);
    pair->value = url_decode(segment.equals + 1, segment.text.size() - key_length - 1);
    return pair;
}

// Works on the source in place instead of cutting a working copy: nothing
// is written, so no copy of the body exists to be wiped afterwards.
GList *parse_pairs(std::string_view source) noexcept
{
    ListBuilder pairs;
    const char *p = source.data();
    const char *const end = p + source.size();
    for (;;) {
        const Segment segment = next_segment(p, end);
        if (segment.equals != nullptr)
            pairs.append(decode_pair(segment));
        p = segment.text.data() + segment.text.size();
        if (p == end)
            break;
        ++p; // past the '&'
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
} // namespace velquarin

extern "C" {

CgiRequestResult cgi_request_parse(CgiRequest *request) noexcept
{
    return request != nullptr ? velquarin::parse_form(*request)
                              : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

const char *cgi_request_get_value(const CgiRequest *request, const char *key) noexcept
{
    return request != nullptr ? velquarin::find_value(*request, key) : nullptr;
}

} // extern "C"
