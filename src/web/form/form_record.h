/* SPDX-License-Identifier: ISC */
// The form record: fields and the text of their keys and values in one
// block, wiped whole on release. Every form source builds it the same way:
// allocate with the room its measuring pass found, write each key and value
// at the text cursor, commit it, append the field.
#pragma once

#include <cstddef>

#include "velquarin-web.h"

struct VqForm {
    VqFormField *fields;
    std::size_t count;
    std::size_t field_room;
    char *text_cursor;    // where the next key or value is written
    char *text_end;       // the end of the room measured for them
    std::size_t capacity; // the whole block, this header included
};

namespace vq {

// Bytes past text_end that a block store may write: a writer may store a
// whole block at the cursor while fewer bytes of it belong to the text.
constexpr std::size_t kFormTextSlack = 16;

// A record with room for field_room fields and text_room bytes of keys and
// values, each counted with its NUL. Null when that does not fit in a size
// or no memory is left; nothing is allocated before the sizes are checked.
VqForm *form_allocate(std::size_t field_room, std::size_t text_room) noexcept;

// Wipes the whole block, then releases it. Null does nothing.
void form_release(VqForm *form) noexcept;

// Ends the key or value written from the cursor to end with a NUL and
// moves the cursor past it. Returns where the text begins.
inline const char *form_commit_text(VqForm &form, char *end) noexcept
{
    char *const begin = form.text_cursor;
    *end = '\0';
    form.text_cursor = end + 1;
    return begin;
}

// Appends a field; the room for it was measured.
inline void form_append(VqForm &form, const VqFormField &field) noexcept
{
    form.fields[form.count++] = field;
}

} // namespace vq
