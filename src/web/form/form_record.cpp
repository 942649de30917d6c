// SPDX-License-Identifier: ISC
// The form record's one block: header, fields, then the text room.
#include "web/form/form_record.h"

#include <glib.h>

#include "util/wipe.h"

namespace vq {
namespace {

static_assert(sizeof(VqForm) % alignof(VqFormField) == 0,
              "the fields follow the header without padding");

bool block_size(std::size_t field_room, std::size_t text_room, std::size_t *size) noexcept
{
    std::size_t fields = 0;
    return !__builtin_mul_overflow(field_room, sizeof(VqFormField), &fields) &&
           !__builtin_add_overflow(fields, sizeof(VqForm), size) &&
           !__builtin_add_overflow(*size, text_room, size) &&
           !__builtin_add_overflow(*size, kFormTextSlack, size);
}

} // namespace

VqForm *form_allocate(std::size_t field_room, std::size_t text_room) noexcept
{
    std::size_t size = 0;
    if (!block_size(field_room, text_room, &size))
        return nullptr;
    // GLib's allocator, as the core's, but the kind that fails rather than
    // ending the process: a form too large for the memory left is a result.
    auto *block = static_cast<char *>(g_try_malloc(size));
    if (block == nullptr)
        return nullptr;
    auto *form = reinterpret_cast<VqForm *>(block);
    form->fields = reinterpret_cast<VqFormField *>(block + sizeof(VqForm));
    form->count = 0;
    form->field_room = field_room;
    form->text_cursor = block + sizeof(VqForm) + field_room * sizeof(VqFormField);
    form->text_end = form->text_cursor + text_room;
    form->capacity = size;
    return form;
}

void form_release(VqForm *form) noexcept
{
    if (form != nullptr)
        wipe_and_free(form, form->capacity);
}

} // namespace vq
