// SPDX-License-Identifier: ISC
// Form text as UTF-8: the core's split at '&' and '=', every escape
// decoded, each key and value checked or repaired, into one record.
#include <cstring>
#include <string_view>

#include "request/record.h"
#include "util/byte_scan.h"
#include "velquarin-web.h"
#include "web/form/form_measure.h"
#include "web/form/form_record.h"
#include "web/form/percent_decode.h"
#include "web/form/utf8_text.h"

namespace vq {
namespace {

constexpr VqFormLimits kDefaultLimits = VQ_FORM_LIMITS_DEFAULTS;

// The source cgi_request_parse() reads: the body up to its first NUL when
// it is not empty, else the query string; empty when the record has neither.
std::string_view form_source(const CgiRequest &request) noexcept
{
    if (request.data_length != 0) {
        if (request.data == nullptr)
            return {};
        return {request.data, strnlen(request.data, data_size(request.data_length))};
    }
    return request.query_str != nullptr ? std::string_view(request.query_str) : std::string_view();
}

struct Side {
    const char *text; // null when refused
    std::size_t length;
    VqFormFieldStatus status;
};

// Decodes [begin, end) of the source at the record's text cursor and
// commits it, or refuses it and leaves the cursor where it was.
Side decode_side(VqForm &form, const char *begin, const char *end, const char *source_end,
                 Replacement replacement) noexcept
{
    const auto *in = reinterpret_cast<const unsigned char *>(begin);
    const auto *in_end = reinterpret_cast<const unsigned char *>(end);
    const BadEscape bad = replacement == Replacement::lossy ? BadEscape::keep : BadEscape::refuse;
    char *const out = form.text_cursor;
    char *const decoded =
        percent_decode(in, in_end, static_cast<std::size_t>(source_end - begin), out, bad);
    if (decoded == nullptr)
        return {nullptr, 0, VQ_FORM_FIELD_BAD_ESCAPE};
    auto length = static_cast<std::size_t>(decoded - out);
    VqFormFieldStatus status =
        check_utf8_text(reinterpret_cast<const unsigned char *>(out), length);
    if (status != VQ_FORM_FIELD_OK) {
        if (replacement == Replacement::none)
            return {nullptr, 0, status};
        const std::size_t replaced =
            replaced_length(reinterpret_cast<const unsigned char *>(out), length);
        replace_in_place(out, length, replaced);
        length = replaced;
        status = VQ_FORM_FIELD_REPLACED;
    }
    return {form_commit_text(form, out + length), length, status};
}

void decode_fields(VqForm &form, std::string_view source, Replacement replacement) noexcept
{
    const char *const end = source.data() + source.size();
    for (const char *segment = source.data();;) {
        const DelimiterScan scan = scan_to_delimiter(segment, end, '&', '=');
        if (scan.mark != nullptr) {
            const Side key = decode_side(form, segment, scan.mark, end, replacement);
            const Side value = decode_side(form, scan.mark + 1, scan.delimiter, end, replacement);
            form_append(form, {key.text, key.length, value.text, value.length,
                               key.status != VQ_FORM_FIELD_OK ? key.status : value.status});
        }
        if (scan.delimiter == end)
            break;
        segment = scan.delimiter + 1;
    }
}

VqResult parse_form(const CgiRequest *request, const VqFormLimits *limits, VqForm **form,
                    Replacement replacement) noexcept
{
    if (form == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    *form = nullptr;
    if (request == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    const std::string_view source = form_source(*request);
    const FormMeasure measure =
        measure_form(source, limits != nullptr ? *limits : kDefaultLimits, replacement);
    if (measure.result != VQ_OK)
        return measure.result;
    VqForm *const parsed = form_allocate(measure.fields, measure.text_room);
    if (parsed == nullptr)
        return VQ_ERROR_NO_MEMORY;
    decode_fields(*parsed, source, replacement);
    *form = parsed;
    return VQ_OK;
}

} // namespace
} // namespace vq

extern "C" {

VqResult vq_form_parse(const CgiRequest *request, const VqFormLimits *limits,
                       VqForm **form) noexcept
{
    return vq::parse_form(request, limits, form, vq::Replacement::none);
}

VqResult vq_form_parse_lossy(const CgiRequest *request, const VqFormLimits *limits,
                             VqForm **form) noexcept
{
    return vq::parse_form(request, limits, form, vq::Replacement::lossy);
}

} // extern "C"
