// SPDX-License-Identifier: ISC
// The audit's state is fixed tables, filled from inside free().
#include "support/release_audit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, length) static_cast<void>(0)
#endif

#include "io/stdio_access.h"
#include "support/allocator_front.h"
#include "support/watched_blocks.h"

namespace velquarin_test {
namespace {

constexpr std::size_t kMaxText = 64;
constexpr std::size_t kMaxHits = 64;
constexpr std::size_t kMaxExpected = 16384;
constexpr std::size_t kContextBefore = 8;
constexpr std::size_t kContextAfter = 8;
// The most one hit can copy: 8 + 64 + 8 = 80 bytes.
constexpr std::size_t kMaxContext = kContextBefore + kMaxText + kContextAfter;

// Counted by length rather than ended by a NUL, so a text may hold NUL bytes and may fill all 64.
struct Text {
    unsigned char bytes[kMaxText];
    std::size_t length;
};

// The context is copied because the block's bytes cannot be relied on once free() finishes; block
// is kept only as an address to report.
struct Hit {
    const void *block;
    std::size_t usable;
    std::size_t offset;
    unsigned char context[kMaxContext];
    std::size_t context_length;
};

// Keeps the first 64 hits in place, so recording one allocates nothing inside free(); a 65th sets
// overflowed.
struct Hits {
    Hit entries[kMaxHits];
    std::size_t count;
    bool overflowed;
};

// Blocks allocated while armed and not yet released: open addressing with
// linear probing, and deletion by shifting back the entries after a freed
// slot, so no tombstones build up over a long run.
constexpr std::size_t kLiveSlots = std::size_t{1} << 20;

struct LiveBlocks {
    const void *slots[kLiveSlots];
    bool overflowed;
};

constinit LiveBlocks g_live = {};

// Drops the four low address bits, which 16-byte alignment leaves zero, then keeps the low 20 bits
// of the product. Blocks a multiple of 16 MiB apart therefore share a home and are told apart by
// probing.
std::size_t home_slot(const void *block)
{
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15u) & (kLiveSlots - 1);
}

// Takes the first empty slot from the home on. A block already in the table keeps its slot, so an
// address is held at most once; with no slot left the block goes untracked and the audit reports
// overflow.
void live_insert(const void *block)
{
    std::size_t i = home_slot(block);
    for (std::size_t probes = 0; probes < kLiveSlots; ++probes, i = (i + 1) & (kLiveSlots - 1)) {
        if (g_live.slots[i] == nullptr || g_live.slots[i] == block) {
            g_live.slots[i] = block;
            return;
        }
    }
    g_live.overflowed = true;
}

// Blocks allocated while disarmed are released through here too; the probe then ends at the first
// empty slot and leaves the table as it was.
void live_erase(const void *block)
{
    std::size_t i = home_slot(block);
    while (g_live.slots[i] != block) {
        if (g_live.slots[i] == nullptr)
            return;
        i = (i + 1) & (kLiveSlots - 1);
    }
    // Moves back each later entry of the run whose home lies at or before
    // the hole, so every entry stays reachable from its home.
    for (std::size_t next = (i + 1) & (kLiveSlots - 1); g_live.slots[next] != nullptr;
         next = (next + 1) & (kLiveSlots - 1)) {
        const std::size_t home = home_slot(g_live.slots[next]);
        // The second form is for a run that wraps past the last slot. With the hole at 5 and next
        // at 6, an entry whose home is 5 moves back; one whose home is 6 stays, since a probe
        // starting at 6 would miss it in slot 5.
        const bool movable = i <= next ? (home <= i || home > next) : (home <= i && home > next);
        if (movable) {
            g_live.slots[i] = g_live.slots[next];
            i = next;
        }
    }
    g_live.slots[i] = nullptr;
}

constinit bool g_armed = false;
constinit Text g_secret = {};
constinit Text g_marker = {};
constinit Hits g_secret_hits = {};
constinit Hits g_marker_hits = {};
constinit std::size_t g_releases = 0;
constinit std::size_t g_largest_usable = 0;
// Blocks whose release an armed window must see; only that they went and
// their usable size matter, so no bytes are judged.
constinit WatchedBlocks<kMaxExpected> g_expected;

// The first place text starts in bytes, or length when it does not.
std::size_t find(const unsigned char *bytes, std::size_t length, const Text &text)
{
    // An empty text is never found, so an audit without a marker gets no marker hits. The length
    // test also keeps the subtraction below from wrapping.
    if (text.length == 0 || text.length > length)
        return length;
    const unsigned char first = text.bytes[0];
    const std::size_t last_start = length - text.length;
    for (std::size_t i = 0; i <= last_start;) {
        // Only starts that leave room for the whole text are searched: with 10 bytes and a text of
        // 4, the last start is 6, so the first memchr covers 7 bytes.
        const void *candidate = std::memchr(bytes + i, first, last_start - i + 1);
        if (candidate == nullptr)
            return length;
        i = static_cast<std::size_t>(static_cast<const unsigned char *>(candidate) - bytes);
        if (std::memcmp(bytes + i, text.bytes, text.length) == 0)
            return i;
        ++i;
    }
    return length;
}

void record_hit(Hits &hits, const unsigned char *bytes, std::size_t usable, std::size_t offset,
                std::size_t text_length)
{
    if (hits.count == kMaxHits) {
        hits.overflowed = true;
        return;
    }
    Hit &hit = hits.entries[hits.count++];
    hit.block = bytes;
    hit.usable = usable;
    hit.offset = offset;
    // Clips the context to the block. In 32 usable bytes a 10-byte text at offset 20 gives begin
    // 12 and end 38, cut to 32: 20 bytes are copied.
    const std::size_t begin = offset > kContextBefore ? offset - kContextBefore : 0;
    std::size_t end = offset + text_length + kContextAfter;
    if (end > usable)
        end = usable;
    hit.context_length = end - begin;
    std::memcpy(hit.context, bytes + begin, hit.context_length);
}

// Only the first occurrence counts, so a released block adds at most one hit per text.
void scan(const Text &text, Hits &hits, const unsigned char *bytes, std::size_t usable)
{
    const std::size_t offset = find(bytes, usable, text);
    if (offset != usable)
        record_hit(hits, bytes, usable, offset, text.length);
}

void on_release(const void *block, std::size_t usable)
{
    // Done even while disarmed: a block allocated while armed may be released later, and a stale
    // entry would make audit_live_memory() read freed memory.
    live_erase(block);
    if (!g_armed)
        return;
    ++g_releases;
    if (usable > g_largest_usable)
        g_largest_usable = usable;
    const auto *bytes = static_cast<const unsigned char *>(block);
    scan(g_secret, g_secret_hits, bytes, usable);
    scan(g_marker, g_marker_hits, bytes, usable);
    g_expected.note_release(block, usable);
}

void on_allocation(const void *block, std::size_t)
{
    if (g_armed)
        live_insert(block);
}

constinit const AllocatorObserver kAudit = {on_release, on_allocation};

Text text_of(std::string_view text)
{
    // A text too long for the fixed array ends the program rather than being searched for in part.
    if (text.size() > kMaxText)
        std::abort();
    Text t = {};
    std::memcpy(t.bytes, text.data(), text.size());
    t.length = text.size();
    return t;
}

// Builds vectors and strings on the heap, whose own releases would be counted and scanned if the
// audit were armed.
std::vector<AuditHit> hits_of(const Hits &hits)
{
    std::vector<AuditHit> out;
    for (std::size_t i = 0; i < hits.count; ++i) {
        const Hit &h = hits.entries[i];
        out.push_back({h.block, h.usable, h.offset,
                       std::string(reinterpret_cast<const char *>(h.context), h.context_length)});
    }
    return out;
}

} // namespace

void audit_reset(std::string_view secret, std::string_view marker)
{
    // Disarmed first, so that releases during the reset record nothing through an observer left
    // from an earlier audit.
    g_armed = false;
    g_secret = text_of(secret);
    g_marker = text_of(marker);
    g_secret_hits.count = 0;
    g_secret_hits.overflowed = false;
    g_marker_hits.count = 0;
    g_marker_hits.overflowed = false;
    g_releases = 0;
    g_largest_usable = 0;
    g_expected.clear();
    std::memset(g_live.slots, 0, sizeof g_live.slots);
    g_live.overflowed = false;
    // Installed last, once the tables are ready for the callbacks.
    observe_allocator(&kAudit);
}

void audit_arm() noexcept
{
    // Zero filling is switched on before arming and off after disarming, so it spans the whole
    // armed window.
    zero_fill_new_blocks(true);
    g_armed = true;
}

void audit_disarm() noexcept
{
    g_armed = false;
    zero_fill_new_blocks(false);
}

void audit_expect_release(const void *block)
{
    g_expected.watch(block, 0);
}

std::size_t released_usable(const void *block)
{
    const WatchedBlock *expected = g_expected.find(block);
    return expected != nullptr && expected->released ? expected->usable : 0;
}

AuditReport audit_report()
{
    AuditReport report;
    report.releases = g_releases;
    report.largest_usable = g_largest_usable;
    report.secret_hits = hits_of(g_secret_hits);
    report.marker_hits = hits_of(g_marker_hits);
    // Any full table marks the report partial, the live table included, though its blocks are
    // examined by audit_live_memory() instead.
    report.overflowed = g_secret_hits.overflowed || g_marker_hits.overflowed ||
                        g_expected.overflowed() || g_live.overflowed;
    return report;
}

namespace {

// Under memcheck, bytes never written since their block was allocated (the
// unused tail of stdout's buffer, say) are undefined: they cannot hold a
// secret, and comparing them is an error. A copy with them zeroed is
// scanned instead.
const unsigned char *defined_bytes(const char *begin, std::size_t length,
                                   std::vector<unsigned char> &copy)
{
#ifdef RUNNING_ON_VALGRIND
    if (RUNNING_ON_VALGRIND) {
        copy.assign(begin, begin + length);
        std::vector<unsigned char> undefined_bits(length);
        if (VALGRIND_GET_VBITS(begin, undefined_bits.data(), length) == 1) {
            for (std::size_t i = 0; i < length; ++i) {
                // A set bit marks an undefined bit; one is enough to zero the whole byte.
                if (undefined_bits[i] != 0)
                    copy[i] = 0;
            }
        }
        return copy.data();
    }
#endif
    (void)copy;
    (void)length;
    return reinterpret_cast<const unsigned char *>(begin);
}

void scan_span(std::vector<AuditHit> &hits, const char *begin, const char *end)
{
    if (begin == nullptr || end <= begin)
        return;
    const auto length = static_cast<std::size_t>(end - begin);
    std::vector<unsigned char> copy;
    const unsigned char *bytes = defined_bytes(begin, length, copy);
    const std::size_t offset = find(bytes, length, g_secret);
    if (offset == length)
        return;
    const std::size_t from = offset > kContextBefore ? offset - kContextBefore : 0;
    const std::size_t to = std::min(length, offset + g_secret.length + kContextAfter);
    // The hit names the original memory even when a copy was scanned; usable is here the length of
    // the span.
    hits.push_back({begin, length, offset,
                    std::string(reinterpret_cast<const char *>(bytes) + from, to - from)});
}

// A stdio buffer is seldom written whole; under memcheck its unwritten
// bytes are undefined, and what they hold does not matter here.
void scan_stdio_buffer(std::vector<AuditHit> &hits, const char *begin, const char *end)
{
    if (begin != nullptr && end > begin)
        VALGRIND_MAKE_MEM_DEFINED(begin, static_cast<std::size_t>(end - begin));
    scan_span(hits, begin, end);
}

// All that stdio keeps for the stream: its buffer, ungetc's backup and, on
// a wide stream, its characters.
void scan_stream(std::vector<AuditHit> &hits, const FILE *stream)
{
    const vq::io::StreamSpans memory = vq::io::stream_memory(stream);
    for (std::size_t i = 0; i < memory.count; ++i)
        scan_stdio_buffer(hits, memory.spans[i].begin,
                          memory.spans[i].begin + memory.spans[i].length);
}

} // namespace

std::vector<AuditHit> audit_live_memory()
{
    // The addresses are gathered before scanning, so the table is not being walked while hits are
    // collected.
    std::vector<const void *> blocks;
    for (const void *block : g_live.slots) {
        if (block != nullptr)
            blocks.push_back(block);
    }
    std::vector<AuditHit> hits;
    for (const void *block : blocks) {
        const auto *begin = static_cast<const char *>(block);
        scan_span(hits, begin, begin + malloc_usable_size(const_cast<void *>(block)));
    }
    scan_stream(hits, stdin);
    scan_stream(hits, stdout);
    return hits;
}

bool contains(std::string_view bytes, std::string_view text)
{
    return bytes.find(text) != std::string_view::npos;
}

} // namespace velquarin_test
