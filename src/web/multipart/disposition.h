// SPDX-License-Identifier: ISC
// "Content-Disposition: form-data; name=...; filename=..." of one part.
#pragma once

#include <cstddef>
#include <string_view>

namespace vq {

struct Disposition {
    std::string_view name; // as written, escapes not yet undone
    bool name_quoted;
    std::string_view filename; // data() null when there is none (a value's never is)
    bool filename_quoted;
    // filename*, RFC 8187's charset'language'%XX form, once decoded; taken
    // over filename, as Go and RFC 6266 do, when it decodes.
    std::string_view extended;
    bool extended_quoted;
};

// Whether value is a form-data disposition with a non-empty name and no
// repeated name, filename or filename*; fills disposition.
bool parse_disposition(std::string_view value, Disposition &disposition) noexcept;

// The bytes each string needs, terminator included (an upper bound).
std::size_t name_capacity(const Disposition &disposition) noexcept;
std::size_t filename_capacity(const Disposition &disposition) noexcept;

// Writes the NUL-terminated name, or filename (which needs has_filename),
// to out, which holds the capacity above.
void write_name(const Disposition &disposition, char *out) noexcept;
bool has_filename(const Disposition &disposition) noexcept;
void write_filename(const Disposition &disposition, char *out) noexcept;

} // namespace vq
