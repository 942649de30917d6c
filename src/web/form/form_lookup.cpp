// SPDX-License-Identifier: ISC
// A form's fields by index and by key, and its release.
#include <cstring>

#include "velquarin-web.h"
#include "web/form/form_record.h"

namespace vq {
namespace {

// Goes through the fields in index order, so the first of several with the same key wins. Lengths
// are compared before bytes, so a prefix does not match and memcmp stays inside both keys. The
// match is exact, case included.
const VqFormField *find_field(const VqForm &form, const char *key) noexcept
{
    const std::size_t length = std::strlen(key);
    for (std::size_t i = 0; i < form.count; ++i) {
        const VqFormField &field = form.fields[i];
        if (field.key != nullptr && field.key_length == length &&
            std::memcmp(field.key, key, length) == 0)
            return &field;
    }
    return nullptr;
}

// A null form or an index at or past count gives null before the array is touched. The result
// points into the form's own array, so it must not be used after the form is freed.
const VqFormField *field_of(const VqForm *form, std::size_t index) noexcept
{
    return form != nullptr && index < form->count ? &form->fields[index] : nullptr;
}

const VqFormField *field_named(const VqForm *form, const char *key) noexcept
{
    return form != nullptr && key != nullptr ? find_field(*form, key) : nullptr;
}

// Null means no such key, a null argument, or a field whose value is itself null; vq_form_find
// tells the last case apart.
const char *value_named(const VqForm *form, const char *key) noexcept
{
    const VqFormField *field = field_named(form, key);
    return field != nullptr ? field->value : nullptr;
}

} // namespace
} // namespace vq

extern "C" {

void vq_form_free(VqForm *form) noexcept
{
    vq::form_release(form);
}

size_t vq_form_count(const VqForm *form) noexcept
{
    return form != nullptr ? form->count : 0;
}

const VqFormField *vq_form_field(const VqForm *form, size_t index) noexcept
{
    return vq::field_of(form, index);
}

const VqFormField *vq_form_find(const VqForm *form, const char *key) noexcept
{
    return vq::field_named(form, key);
}

const char *vq_form_get(const VqForm *form, const char *key) noexcept
{
    return vq::value_named(form, key);
}

} // extern "C"
