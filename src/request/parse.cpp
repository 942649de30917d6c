// Form data: split at '&' and the first '=', decode both sides, look up.
#include <cstring>
#include <string_view>

#include <glib.h>

#include "request/record.h"
#include "util/byte_block.h"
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

#if VELQUARIN_BYTE_BLOCKS
// Finds where the segment starting at begin ends and its first '=', in one
// scan of sixteen bytes at a time: most segments are a few dozen bytes, for
// which two memchr calls cost more than the search itself.
Segment next_segment(const char *begin, const char *end) noexcept
{
    const char *equals = nullptr;
    const char *p = begin;
    while (static_cast<std::size_t>(end - p) >= kBlockSize) {
        const ByteBlock block = load_block(reinterpret_cast<const unsigned char *>(p));
        const unsigned ampersands = lane_bits(lanes_equal(block, '&'));
        // Only an '=' before the segment's '&' belongs to it.
        unsigned equal_signs = lane_bits(lanes_equal(block, '='));
        if (ampersands != 0)
            equal_signs &= (ampersands & (0u - ampersands)) - 1;
        if (equals == nullptr && equal_signs != 0)
            equals = p + first_bit(equal_signs);
        if (ampersands != 0)
            return {{begin, static_cast<std::size_t>(p + first_bit(ampersands) - begin)}, equals};
        p += kBlockSize;
    }
    for (; p < end && *p != '&'; ++p)
        if (*p == '=' && equals == nullptr)
            equals = p;
    return {{begin, static_cast<std::size_t>(p - begin)}, equals};
}
#else
// Bytes a search looks at itself before it hands the rest to memchr: most
// segments are shorter, and for them the call costs more than the search.
constexpr std::ptrdiff_t kShortScan = 32;

// The first c in [p, end), or end. The C library's memchr picks vector code
// for the processor it runs on (SSE2 on most i386 machines, the vector
// facility on IBM z13 and later), which a build for the baseline cannot.
const char *find_byte(const char *p, const char *end, char c) noexcept
{
    const char *const short_end = end - p > kShortScan ? p + kShortScan : end;
    for (; p < short_end; ++p)
        if (*p == c)
            return p;
    if (p == end)
        return end;
    const void *found = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return found != nullptr ? static_cast<const char *>(found) : end;
}

// Where the segment starting at begin ends, and its first '='.
Segment next_segment(const char *begin, const char *end) noexcept
{
    const char *const ampersand = find_byte(begin, end, '&');
    const char *const equals = find_byte(begin, ampersand, '=');
    return {{begin, static_cast<std::size_t>(ampersand - begin)},
            equals != ampersand ? equals : nullptr};
}
#endif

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
    // Links are made by GLib and chained at the tail, so the list comes out
    // in source order without a reversing walk over every link.
    GList *head = nullptr;
    GList *tail = nullptr;
    const char *p = source.data();
    const char *const end = p + source.size();
    for (;;) {
        const Segment segment = next_segment(p, end);
        if (segment.equals != nullptr) {
            GList *link = g_list_alloc();
            link->data = decode_pair(segment);
            link->prev = tail;
            if (tail != nullptr)
                tail->next = link;
            else
                head = link;
            tail = link;
        }
        p = segment.text.data() + segment.text.size();
        if (p == end)
            break;
        ++p; // past the '&'
    }
    return head;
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
