// SPDX-License-Identifier: ISC
// The text fields of a multipart form as a VqForm, the record the
// urlencoded parse makes: the same lookups, the same UTF-8 rules, the same
// wiping. A text field is a part without a filename; its name is the key,
// its content the value, taken as they are (multipart text is not
// percent-encoded). File parts stay in the VqMultipart.
#include <cstring>

#include "velquarin-web.h"
#include "web/form/form_measure.h"
#include "web/form/form_record.h"
#include "web/form/utf8_text.h"

namespace vq {
namespace {

constexpr VqFormLimits kDefaultFormLimits = VQ_FORM_LIMITS_DEFAULTS;

const unsigned char *bytes_of(const char *text) noexcept
{
    return reinterpret_cast<const unsigned char *>(text);
}

// The bytes a side takes in the record, its NUL included.
std::size_t side_room(const char *text, std::size_t length, Replacement replacement) noexcept
{
    if (replacement == Replacement::lossy)
        return replaced_length(bytes_of(text), length) + 1;
    return length + 1;
}

struct Side {
    const char *text; // null when refused
    std::size_t length;
    VqFormFieldStatus status;
};

Side copy_side(VqForm &form, const char *text, std::size_t length, Replacement replacement) noexcept
{
    VqFormFieldStatus status = check_utf8_text(bytes_of(text), length);
    if (status != VQ_FORM_FIELD_OK && replacement == Replacement::none)
        return {nullptr, 0, status};
    char *const out = form.text_cursor;
    std::memcpy(out, text, length);
    if (status != VQ_FORM_FIELD_OK) {
        const std::size_t replaced = replaced_length(bytes_of(out), length);
        replace_in_place(out, length, replaced);
        length = replaced;
        status = VQ_FORM_FIELD_REPLACED;
    }
    return {form_commit_text(form, out + length), length, status};
}

VqResult text_fields(const VqMultipart *multipart, const VqFormLimits *limits, VqForm **form,
                     Replacement replacement) noexcept
{
    if (form == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    *form = nullptr;
    if (multipart == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    const VqFormLimits &limit = limits != nullptr ? *limits : kDefaultFormLimits;
    const std::size_t count = vq_multipart_count(multipart);

    // The limits and the room, before anything is allocated.
    std::size_t fields = 0;
    std::size_t room = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const VqMultipartPart *part = vq_multipart_get_part(multipart, i);
        if (part->filename != nullptr)
            continue;
        const std::size_t name_length = std::strlen(part->name);
        if (++fields > limit.max_fields)
            return VQ_ERROR_FORM_TOO_MANY_FIELDS;
        if (name_length > limit.max_key_length)
            return VQ_ERROR_FORM_KEY_TOO_LONG;
        if (part->length > limit.max_value_length)
            return VQ_ERROR_FORM_VALUE_TOO_LONG;
        // Each side is bytes of the body, so the sum cannot wrap.
        room += side_room(part->name, name_length, replacement) +
                side_room(part->data, part->length, replacement);
    }

    VqForm *const record = form_allocate(fields, room);
    if (record == nullptr)
        return VQ_ERROR_NO_MEMORY;
    for (std::size_t i = 0; i < count; ++i) {
        const VqMultipartPart *part = vq_multipart_get_part(multipart, i);
        if (part->filename != nullptr)
            continue;
        const Side key = copy_side(*record, part->name, std::strlen(part->name), replacement);
        const Side value = copy_side(*record, part->data, part->length, replacement);
        form_append(*record, {key.text, key.length, value.text, value.length,
                              key.status != VQ_FORM_FIELD_OK ? key.status : value.status});
    }
    *form = record;
    return VQ_OK;
}

} // namespace
} // namespace vq

extern "C" {

VqResult vq_multipart_form(const VqMultipart *multipart, const VqFormLimits *limits,
                           VqForm **form) noexcept
{
    return vq::text_fields(multipart, limits, form, vq::Replacement::none);
}

VqResult vq_multipart_form_lossy(const VqMultipart *multipart, const VqFormLimits *limits,
                                 VqForm **form) noexcept
{
    return vq::text_fields(multipart, limits, form, vq::Replacement::lossy);
}

} // extern "C"
