// Form data: split at '&' and the first '=', decode both sides, look up.
#include <cstring>
#include <string_view>

#include <glib.h>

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
        *source = {request.data, strnlen(request.data, request.data_length)};
        return true;
    }
    if (request.query_str == nullptr)
        return false;
    *source = request.query_str;
    return true;
}

// Decodes one "key=value" segment into a new pair; null when it has no '='.
CgiRequestPair *parse_segment(std::string_view segment) noexcept
{
    const std::size_t equals = segment.find('=');
    if (equals == std::string_view::npos)
        return nullptr;
    auto *pair = g_new0(CgiRequestPair, 1);
    pair->key = url_decode(segment.data(), equals);
    pair->value = url_decode(segment.data() + equals + 1, segment.size() - equals - 1);
    return pair;
}

// Works on the source in place instead of cutting a working copy: nothing
// is written, so no copy of the body exists to be wiped afterwards.
GList *parse_pairs(std::string_view source) noexcept
{
    // Prepending and reversing once keeps the list in source order in
    // linear time; appending walks the whole list on every pair.
    GList *reversed = nullptr;
    for (;;) {
        const std::size_t ampersand = source.find('&');
        if (CgiRequestPair *pair = parse_segment(source.substr(0, ampersand)))
            reversed = g_list_prepend(reversed, pair);
        if (ampersand == std::string_view::npos)
            break;
        source.remove_prefix(ampersand + 1);
    }
    return g_list_reverse(reversed);
}

} // namespace
} // namespace velquarin

extern "C" CgiRequestResult cgi_request_parse(CgiRequest *request) noexcept
{
    using namespace velquarin;
    if (request == nullptr)
        return CGI_REQUEST_ERROR_INVALID_ARGUMENT;
    if (request->parsed_data != nullptr)
        return CGI_REQUEST_ERROR_ALREADY_PARSED;
    std::string_view source;
    if (form_source(*request, &source))
        request->parsed_data = parse_pairs(source);
    return CGI_REQUEST_OK;
}

extern "C" const char *cgi_request_get_value(const CgiRequest *request, const char *key) noexcept
{
    if (request == nullptr)
        return nullptr;
    for (const GList *link = request->parsed_data; link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        if (g_strcmp0(pair->key, key) == 0)
            return pair->value;
    }
    return nullptr;
}
