// SPDX-License-Identifier: ISC
// multipart/form-data over a body already in memory: one pass checks the
// whole body against the framing, the header rules and the limits; only
// then is one block allocated, sized by what that pass counted, and a
// second pass fills it.
#include <cstring>

#include <glib.h>

#include "util/wipe.h"
#include "velquarin-web.h"
#include "web/multipart/boundary.h"
#include "web/multipart/framing.h"
#include "web/multipart/part_headers.h"
#include "web/multipart/record.h"

namespace vq {
namespace {

// The first parts' places are kept from the checking pass, so a form of
// a few fields, or one large file, is scanned once.
constexpr std::size_t kRememberedParts = 32;

// Must count at least what fill writes for the same headers, since the strings area is sized from
// this sum alone. A content type of "text/plain" counts 11 bytes, its ten characters and a NUL.
std::size_t string_bytes(const PartHeaders &headers) noexcept
{
    std::size_t bytes = name_capacity(headers.disposition);
    if (has_filename(headers.disposition))
        bytes += filename_capacity(headers.disposition);
    // A null data() means the part has no such header. One with an empty value still has a
    // pointer, so it takes one byte and comes out as "" rather than null.
    if (headers.content_type.data() != nullptr)
        bytes += headers.content_type.size() + 1;
    return bytes;
}

struct Survey {
    // Counts every part, including those past kRememberedParts, so it can exceed the number of
    // filled entries in remembered.
    std::size_t count = 0;
    std::size_t string_bytes = 0;
    RawPart remembered[kRememberedParts];
};

// The scanner comes by value, so walking it leaves the caller's copy at the start. With fewer than
// kRememberedParts parts, after_remembered is not touched, and fill does not use it then.
VqResult survey(PartScanner scanner, Survey &found, PartScanner &after_remembered) noexcept
{
    for (;;) {
        RawPart part;
        bool done = false;
        VqResult result = scanner.next(part, done);
        if (result != VQ_OK)
            return result;
        if (done)
            return VQ_OK;
        PartHeaders headers;
        // Runs for its checks as much as for the sizes: fill reads the same lines again and
        // ignores the result.
        result = read_part_headers(part.header_lines, headers);
        if (result != VQ_OK)
            return result;
        if (found.count < kRememberedParts)
            found.remembered[found.count] = part;
        ++found.count;
        // True once, right after part 32 has been read, so the copy resumes at the part with index
        // 32. Of 40 parts, fill takes 0 to 31 from remembered and scans 32 to 39 again.
        if (found.count == kRememberedParts)
            after_remembered = scanner;
        found.string_bytes += string_bytes(headers);
    }
}

// Moves strings past the copy and its NUL, so the next string starts right behind. The text must
// have a non-null data().
char *copy_string(std::string_view text, char *&strings) noexcept
{
    char *start = strings;
    std::memcpy(start, text.data(), text.size());
    start[text.size()] = '\0';
    strings += text.size() + 1;
    return start;
}

// The second pass: the same parts, already known to be sound.
void fill(const Survey &found, PartScanner &after_remembered, VqMultipartPart *parts,
          char *strings) noexcept
{
    for (std::size_t i = 0; i < found.count; ++i) {
        RawPart part;
        if (i < kRememberedParts) {
            part = found.remembered[i];
        } else {
            bool done = false;
            // The copied scanner carries its position and its counts towards the limits, so it
            // repeats the survey's steps over the same bytes with the same outcome.
            after_remembered.next(part, done);
        }
        PartHeaders headers;
        read_part_headers(part.header_lines, headers);
        VqMultipartPart &out = parts[i];
        write_name(headers.disposition, strings);
        out.name = strings;
        // Moves on by the length of the name as stored, while the filename below moves on by its
        // full capacity. string_bytes counted capacities for both, so any slack ends up as zero
        // bytes at the end of the block.
        strings += std::strlen(strings) + 1;
        if (has_filename(headers.disposition)) {
            write_filename(headers.disposition, strings);
            out.filename = strings;
            strings += filename_capacity(headers.disposition);
        }
        if (headers.content_type.data() != nullptr)
            out.content_type = copy_string(headers.content_type, strings);
        // Points into the caller's body, not into the block: the body must outlive the record, and
        // the content has no NUL of its own, so length is its only end.
        out.data = part.content.data();
        out.length = part.content.size();
    }
}

VqResult parse(std::string_view content_type, std::string_view body,
               const VqMultipartLimits &limits, VqMultipart **multipart) noexcept
{
    std::string_view boundary;
    // Comes before the scanner, whose constructor copies the boundary into an array sized by
    // kLongestBoundary without checking the length.
    VqResult result = boundary_of(content_type, boundary);
    if (result != VQ_OK)
        return result;
    const PartScanner scanner(body, boundary, limits);
    PartScanner after_remembered = scanner;
    Survey found;
    result = survey(scanner, found, after_remembered);
    if (result != VQ_OK)
        return result;

    std::size_t table = 0;
    std::size_t size = 0;
    // The block is the record, then the part table, then the strings.
    if (__builtin_mul_overflow(found.count, sizeof(VqMultipartPart), &table) ||
        __builtin_add_overflow(table, sizeof(VqMultipart) + found.string_bytes, &size))
        return VQ_ERROR_MULTIPART_TOO_MANY_PARTS;
    // The zeroing leaves filename and content_type null for parts that lack them, as fill sets
    // them only when present. GLib aborts when memory runs out, so there is no null to check.
    auto *block = static_cast<char *>(g_malloc0(size));
    auto *record = reinterpret_cast<VqMultipart *>(block);
    record->count = found.count;
    record->block_size = size;
    record->parts = reinterpret_cast<VqMultipartPart *>(block + sizeof(VqMultipart));
    fill(found, after_remembered, record->parts, block + sizeof(VqMultipart) + table);
    *multipart = record;
    return VQ_OK;
}

VqResult parse_bytes(const char *content_type, const char *body, std::size_t length,
                     const VqMultipartLimits *limits, VqMultipart **multipart) noexcept
{
    // Cleared before the checks, so every failure leaves the caller with null, not a stale
    // pointer.
    if (multipart != nullptr)
        *multipart = nullptr;
    if (content_type == nullptr || multipart == nullptr || (body == nullptr && length != 0))
        return VQ_ERROR_INVALID_ARGUMENT;
    // A null body of length 0 becomes "", so the scanner's pointer arithmetic and memchr calls
    // start from a real address.
    return parse(content_type, std::string_view(body != nullptr ? body : "", length),
                 limits != nullptr ? *limits : VQ_MULTIPART_LIMITS_DEFAULT, multipart);
}

// The body and content type the core read; a record without them is an
// empty body of no type, which the parse refuses by its type.
VqResult parse_request(const CgiRequest *request, const VqMultipartLimits *limits,
                       VqMultipart **multipart) noexcept
{
    // Done here too, because a null request returns before parse_bytes is reached.
    if (multipart != nullptr)
        *multipart = nullptr;
    if (request == nullptr || multipart == nullptr)
        return VQ_ERROR_INVALID_ARGUMENT;
    const char *content_type = cgi_request_get_content_type_str(request);
    const char *body = cgi_request_get_data(request);
    const auto length = static_cast<std::size_t>(cgi_request_get_data_length(request));
    return parse_bytes(content_type != nullptr ? content_type : "", body != nullptr ? body : "",
                       body != nullptr ? length : 0, limits, multipart);
}

const VqMultipartPart *part_at(const VqMultipart *multipart, std::size_t index) noexcept
{
    if (multipart == nullptr || index >= multipart->count)
        return nullptr;
    // Points into the record's block, so it is valid only until the record is released.
    return &multipart->parts[index];
}

const VqMultipartPart *part_named(const VqMultipart *multipart, const char *name) noexcept
{
    if (multipart == nullptr || name == nullptr)
        return nullptr;
    // Compares bytes, case included, and the first match in body order wins: with fields a, b, a,
    // a search for "a" gives index 0, and index 2 is reached only by its index.
    for (std::size_t i = 0; i < multipart->count; ++i)
        if (std::strcmp(multipart->parts[i].name, name) == 0)
            return &multipart->parts[i];
    return nullptr;
}

// The block is wiped whole, as the core wipes request bodies; the body
// itself stays the request's.
void release(VqMultipart *multipart) noexcept
{
    // The size is read from the block before the call, so the wipe can cover the field that holds
    // it.
    if (multipart != nullptr)
        wipe_and_free(multipart, multipart->block_size);
}

} // namespace
} // namespace vq

// The table starts sizeof(VqMultipart) bytes into an allocation aligned for any basic type, so it
// is aligned only if that size is a multiple of the part's alignment. With 8-byte pointers and
// sizes the record is 24 bytes, a multiple of 8. The strings behind the table need no alignment.
static_assert(sizeof(VqMultipart) % alignof(VqMultipartPart) == 0);

extern "C" {

VqResult vq_multipart_parse_bytes(const char *content_type, const char *body, std::size_t length,
                                  const VqMultipartLimits *limits, VqMultipart **multipart) noexcept
{
    return vq::parse_bytes(content_type, body, length, limits, multipart);
}

VqResult vq_multipart_parse(const CgiRequest *request, const VqMultipartLimits *limits,
                            VqMultipart **multipart) noexcept
{
    return vq::parse_request(request, limits, multipart);
}

std::size_t vq_multipart_count(const VqMultipart *multipart) noexcept
{
    // Null counts as no parts, so a loop up to this count does nothing after a failed parse.
    return multipart != nullptr ? multipart->count : 0;
}

const VqMultipartPart *vq_multipart_get_part(const VqMultipart *multipart,
                                             std::size_t index) noexcept
{
    return vq::part_at(multipart, index);
}

const VqMultipartPart *vq_multipart_find(const VqMultipart *multipart, const char *name) noexcept
{
    return vq::part_named(multipart, name);
}

// Ends the life of every part and string obtained from the record. The caller's pointer is not
// cleared, so it must not be passed again.
void vq_multipart_free(VqMultipart *multipart) noexcept
{
    vq::release(multipart);
}

} // extern "C"
