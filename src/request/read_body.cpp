// SPDX-License-Identifier: ISC
// Body stage: exactly CONTENT_LENGTH bytes from stdin under a restriction,
// and the three restrictions callers pass to it.
#include "request/read_stages.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "io/cancel_cleanup.h"
#include "io/stdin_read.h"
#include "request/record.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace vq {
namespace {

// A whole base-10 number from 0 to limit, as g_ascii_strtoll reads it
// (leading blanks and a sign allowed). A value beyond the 64-bit range is
// refused rather than clamped: the clamped number is not what was sent.
bool parse_content_length(const char *text, gint64 limit, gsize *length) noexcept
{
    char *end = nullptr;
    errno = 0;
    const gint64 value = g_ascii_strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE)
        return false;
    if (value < 0 || value > limit)
        return false;
    // Room for the terminating NUL without overflow, on any size_t.
    if (static_cast<guint64>(value) >= G_MAXSIZE)
        return false;
    *length = static_cast<gsize>(value);
    return true;
}

// A body being read, as a cancelled thread's cleanup finds it.
struct PartialBody {
    char *bytes;
    std::size_t arrived;
};

void wipe_partial_body(void *body) noexcept
{
    const auto *partial = static_cast<const PartialBody *>(body);
    wipe_and_free(partial->bytes, partial->arrived);
}

// Reads length bytes into a new NUL-terminated buffer, or returns null with
// whatever arrived wiped. Only the bytes that arrived are wiped: the rest is
// still the zeros it came with, and often pages never touched, which a
// client announcing a large body and sending little must not make us commit.
char *read_body(gsize length) noexcept
{
    PartialBody body = {static_cast<char *>(g_malloc0(length + 1)), 0};
    io::run_with_cancel_cleanup(wipe_partial_body, &body, [&] {
        io::read_stdin_body(body.bytes, length, body.arrived);
        return 0;
    });
    if (body.arrived < length) {
        wipe_and_free(body.bytes, body.arrived);
        return nullptr;
    }
    return body.bytes;
}

CgiRequestResult discard(CgiRequest *&request, CgiRequestResult result) noexcept
{
    request_free(request);
    request = nullptr;
    return result;
}

CgiRequestResult store_empty_body(CgiRequest &record) noexcept
{
    record.data_length = 0;
    record.data = g_strdup("");
    return CGI_REQUEST_OK;
}

} // namespace

const CgiRequestRestrict &restriction_or_defaults(const CgiRequestRestrict *restriction) noexcept
{
    return restriction != nullptr ? *restriction : CGI_REQUEST_RESTRICT_DEFAULTS;
}

CgiRequestResult read_body_stage(CgiRequest *&request,
                                 const CgiRequestRestrict &restriction) noexcept
{
    CgiRequest &record = *request;
    // The body stage runs once: a second run would lose the first body
    // unwiped, or read a second one that is not this request's.
    if (record.data != nullptr)
        return CGI_REQUEST_ERROR_INVALID_ARGUMENT;

    if (restriction.method != CGI_REQUEST_METHOD_NONE && restriction.method != record.method)
        return discard(request, CGI_REQUEST_ERROR_METHOD);
    if (record.method != CGI_REQUEST_METHOD_POST)
        return store_empty_body(record);

    const char *content_length = g_getenv("CONTENT_LENGTH");
    gsize length = 0;
    if (content_length == nullptr ||
        !parse_content_length(content_length, restriction.max_content_length, &length))
        return discard(request, CGI_REQUEST_ERROR_CONTENT_LENGTH);
    if (length == 0)
        return store_empty_body(record);

    char *body = read_body(length);
    if (body == nullptr)
        return discard(request, CGI_REQUEST_ERROR_READ);
    record.data_length = length;
    record.data = body;
    return CGI_REQUEST_OK;
}

} // namespace vq

namespace {
constexpr int64_t kFourMebibytes = int64_t{4} * 1024 * 1024;
}

extern "C" {

const CgiRequestRestrict CGI_REQUEST_RESTRICT_DEFAULTS = {CGI_REQUEST_METHOD_NONE, kFourMebibytes};
const CgiRequestRestrict CGI_REQUEST_RESTRICT_POST = {CGI_REQUEST_METHOD_POST, kFourMebibytes};
const CgiRequestRestrict CGI_REQUEST_RESTRICT_GET = {CGI_REQUEST_METHOD_GET, kFourMebibytes};

CgiRequestResult cgi_request_read_body_restricted(CgiRequest **request,
                                                  const CgiRequestRestrict *restriction) noexcept
{
    return request != nullptr && *request != nullptr
               ? vq::read_body_stage(*request, vq::restriction_or_defaults(restriction))
               : CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

} // extern "C"
