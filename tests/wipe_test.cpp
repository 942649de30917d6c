// SPDX-License-Identifier: ISC
// Proves the wiping release: this program replaces the C library's
// allocator entry points (support/allocator_front, forwarding to glibc's
// own) and notes, at the moment a block is released, whether it was all
// zero. A plain release of a non-zero block must be seen as such, or the
// detector proves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/allocator_front.h"
#include "support/cgi_input.h"
#include "support/form_model.h"
#include "support/heap_copy.h"
#include "support/stdout_capture.h"
#include "support/watched_blocks.h"
#include "velquarin.h"

// ---- What the allocator front reports --------------------------------------

namespace {

using velquarin_test::WatchedBlock;

// Blocks a test named before their release, and every block allocated
// while tracking was on.
constinit velquarin_test::WatchedBlocks<512> g_watches;
constinit velquarin_test::WatchedBlocks<4096> g_allocations;
constinit bool g_tracking = false;

// Runs while the block is still ours, just before it goes back to glibc.
void note_release(const void *block, std::size_t usable)
{
    g_watches.note_release(block, usable);
    g_allocations.note_release(block, usable);
}

void note_allocation(const void *block, std::size_t size)
{
    if (g_tracking)
        g_allocations.watch(block, size);
}

constinit const velquarin_test::AllocatorObserver kObserver = {note_release, note_allocation};

// Watches may be set on any block, so the observer is in place before the
// first test.
[[maybe_unused]] const bool g_observing = (velquarin_test::observe_allocator(&kObserver), true);

} // namespace

// ---- What the tests see ----------------------------------------------------

namespace {

// A watched or tracked block as it was when it went back.
struct Release {
    std::size_t size = 0;
    bool released = false;
    bool zero = false;
    std::string head; // up to kWatchedHeadBytes of the block as it was released
};

Release release_of(const WatchedBlock &w)
{
    Release r;
    r.size = w.length;
    r.released = w.released;
    r.zero = w.zero;
    if (w.released)
        r.head.assign(reinterpret_cast<const char *>(w.head),
                      std::min(w.length, velquarin_test::kWatchedHeadBytes));
    return r;
}

std::size_t watch(const void *block, std::size_t length)
{
    const std::size_t index = g_watches.watch(block, length);
    if (g_watches.overflowed())
        std::abort();
    return index;
}

Release release_of(std::size_t watch_index)
{
    return release_of(g_watches[watch_index]);
}

// A tracked block starts zero, so whatever is not zero at its release was
// written by the code under test, not left by an earlier owner.
void start_tracking()
{
    g_allocations.clear();
    velquarin_test::zero_fill_new_blocks(true);
    g_tracking = true;
}

// Stops noting new blocks; blocks already noted are still watched at their
// release until the next start_tracking().
void stop_tracking()
{
    g_tracking = false;
    velquarin_test::zero_fill_new_blocks(false);
}

std::vector<Release> tracked_blocks()
{
    EXPECT_FALSE(g_allocations.overflowed());
    std::vector<Release> blocks;
    for (std::size_t i = 0; i < g_allocations.size(); ++i)
        blocks.push_back(release_of(g_allocations[i]));
    return blocks;
}

// The size a block was allocated with while tracking was on; 0 if it was not.
std::size_t tracked_size(const void *block)
{
    const WatchedBlock *tracked = g_allocations.find(block);
    return tracked != nullptr ? tracked->length : 0;
}

// Every block that was both allocated and released while tracking was on
// was zero when released. Returns how many there were.
std::size_t expect_released_blocks_zero(const std::vector<Release> &blocks)
{
    std::size_t released = 0;
    for (const Release &b : blocks) {
        if (!b.released)
            continue;
        ++released;
        EXPECT_TRUE(b.zero) << "a block of " << b.size << " bytes was released holding \"" << b.head
                            << "\"";
    }
    return released;
}

// ---- The detector itself ---------------------------------------------------

TEST(Detector, TheAllocatorFrontIsInThePath)
{
    EXPECT_TRUE(velquarin_test::allocator_front_in_path())
        << "malloc and free are not this program's: nothing below can see a release";
}

TEST(Detector, SeesAPlainReleaseOfSecretBytes)
{
    char *secret = velquarin_test::heap_copy("correct horse battery staple").release();
    const std::size_t w = watch(secret, 29);
    g_free(secret);
    const Release r = release_of(w);
    EXPECT_TRUE(r.released);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.head, std::string("correct horse battery staple", 29));
}

TEST(Detector, SeesAZeroBlockAsZero)
{
    void *block = g_malloc0(40);
    const std::size_t w = watch(block, 40);
    g_free(block);
    const Release r = release_of(w);
    EXPECT_TRUE(r.released);
    EXPECT_TRUE(r.zero);
}

TEST(Detector, TracksBlocksAllocatedDuringACall)
{
    start_tracking();
    char *copy = g_strdup("secret");
    char *grown = static_cast<char *>(g_realloc(g_strdup("moved"), 4096));
    g_free(copy);
    stop_tracking();
    const std::vector<Release> blocks = tracked_blocks();
    g_free(grown);

    ASSERT_GE(blocks.size(), 3u);
    EXPECT_TRUE(blocks[0].released);
    EXPECT_FALSE(blocks[0].zero);
    EXPECT_EQ(blocks[0].head, std::string("secret", 7));
    // The block that realloc moved away from was released unwiped.
    EXPECT_TRUE(blocks[1].released);
    EXPECT_FALSE(blocks[1].zero);
}

// ---- The two wiping functions ----------------------------------------------

TEST(ZeroFree, WipesExactlyTheCountedBytes)
{
    struct Case {
        const char *name;
        std::string contents;
        std::size_t count;
        std::string released; // the whole block as it was released
    };
    const Case cases[] = {
        {"whole block", std::string("secret!\0", 8), 8, std::string(8, '\0')},
        {"all but the terminator", std::string("secret!\0", 8), 7, std::string(8, '\0')},
        {"a prefix only", std::string("secret!\0", 8), 3, std::string("\0\0\0ret!\0", 8)},
        {"count of 0 writes nothing", std::string("secret!\0", 8), 0, std::string("secret!\0", 8)},
        {"bytes past a NUL count too", std::string("ab\0cd\0ef", 8), 8, std::string(8, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *block = static_cast<char *>(g_malloc(c.contents.size()));
        std::memcpy(block, c.contents.data(), c.contents.size());
        const std::size_t w = watch(block, c.contents.size());
        cgi_util_zero_free(block, c.count);
        const Release r = release_of(w);
        EXPECT_TRUE(r.released);
        EXPECT_EQ(r.head, c.released);
    }
}

TEST(ZeroFree, NullDoesNothing)
{
    start_tracking();
    cgi_util_zero_free(nullptr, 100);
    cgi_util_zero_free_str(nullptr);
    stop_tracking();
    EXPECT_TRUE(tracked_blocks().empty());
}

TEST(ZeroFreeStr, WipesTheStringUpToItsTerminator)
{
    struct Case {
        const char *name;
        std::string contents; // the block, terminator and anything after it
        std::string released;
    };
    const Case cases[] = {
        {"heap string", std::string("password\0", 9), std::string(9, '\0')},
        {"empty string", std::string("\0", 1), std::string("\0", 1)},
        // strlen decides: what follows the first NUL is not the string's.
        {"bytes after the terminator", std::string("abc\0XYZ\0", 8),
         std::string("\0\0\0\0XYZ\0", 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *block = static_cast<char *>(g_malloc(c.contents.size()));
        std::memcpy(block, c.contents.data(), c.contents.size());
        const std::size_t w = watch(block, c.contents.size());
        cgi_util_zero_free_str(block);
        const Release r = release_of(w);
        EXPECT_TRUE(r.released);
        EXPECT_EQ(r.head, c.released);
    }
}

TEST(ZeroFreeStr, AcceptsEveryAllocatorTheLibraryUses)
{
    char *from_libc = strdup("from the C library");
    char *from_glib = g_strdup("from GLib");
    char *from_glib_n = g_strndup("from g_strndup and more", 14);
    const std::size_t w1 = watch(from_libc, 19);
    const std::size_t w2 = watch(from_glib, 10);
    const std::size_t w3 = watch(from_glib_n, 15);
    cgi_util_zero_free_str(from_libc);
    cgi_util_zero_free_str(from_glib);
    cgi_util_zero_free_str(from_glib_n);
    for (const std::size_t w : {w1, w2, w3}) {
        const Release r = release_of(w);
        EXPECT_TRUE(r.released);
        EXPECT_TRUE(r.zero) << "released holding \"" << r.head << "\"";
    }
}

// ---- The string utilities ---------------------------------------------------

// Bytes a successful decode of text writes: one per byte or escape, and
// the terminator.
std::size_t decoded_size(std::string_view text)
{
    std::size_t escapes = 0;
    for (const char c : text)
        escapes += c == '%';
    return text.size() - 2 * escapes + 1;
}

enum class Transform { UrlDecode, UrlEncode, HtmlEscape };

char *apply(Transform transform, const char *text)
{
    switch (transform) {
    case Transform::UrlDecode:
        return cgi_util_str_urldecode(text);
    case Transform::UrlEncode:
        return cgi_util_str_urlencode(text);
    case Transform::HtmlEscape:
        return cgi_util_str_htmlescape(text);
    }
    return nullptr;
}

TEST(StringUtilities, ResultsAndScratchAreWipedAtRelease)
{
    struct Case {
        Transform transform;
        const char *text;
        bool fails;
    };
    const Case cases[] = {
        {Transform::UrlDecode, "a+b%20c", false},
        {Transform::UrlDecode, "user=alice&pw=s3cr3t", false},
        {Transform::UrlDecode, "", false},
        // The bytes after an escaped zero are not part of the string, so the
        // caller's strlen-based release cannot reach them.
        {Transform::UrlDecode, "x%00secret", false},
        {Transform::UrlDecode, "x%00y%41z", false},
        {Transform::UrlDecode, "%00%00tail", false},
        // Two escaped zeros apart: all from the first one on is past the end.
        {Transform::UrlDecode, "a%00SECRET%00b", false},
        {Transform::UrlDecode, "a%00SECRETSECRETSECRET%00bcd", false},
        {Transform::UrlDecode, "a%00SECRETSECRETSECRETSECRETSECRETSECRETSECRET%00bcd", false},
        // Failures after some bytes were written.
        {Transform::UrlDecode, "secret%zz", true},
        {Transform::UrlDecode, "secret%", true},
        {Transform::UrlDecode, "secret%4", true},
        {Transform::UrlDecode, "secret%80", true},
        {Transform::UrlDecode, "x%00secret%zz", true},
        {Transform::UrlDecode, "%zz", true},
        {Transform::UrlEncode, "a b&c=d/e", false},
        {Transform::UrlEncode, "\xc3\xa9t\xc3\xa9", false},
        {Transform::UrlEncode, "", false},
        {Transform::HtmlEscape, "<b>x & y's</b>", false},
        {Transform::HtmlEscape, "line\r\nnext", false},
        {Transform::HtmlEscape, "", false},
        // Long enough for the block paths, with escapes shrinking the result.
        {Transform::UrlDecode, "secret%51secret+secret%51secret%51secret+secret%51secretsecret",
         false},
        {Transform::UrlDecode, "%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51",
         false},
        {Transform::UrlDecode, "secretsecretsecretsecretsecretsecretsecret%00secretsecretsecret",
         false},
        {Transform::UrlDecode, "secretsecretsecretsecretsecretsecretsecretsecretsecretsecret%zz",
         true},
        // Several escapes in one block, a zero or a bad escape among them.
        {Transform::UrlDecode, "se%63ret%51%00secret%51s%65cretsecretsecretsecretsecret%51", false},
        {Transform::UrlDecode, "se%63ret%51%51secret%51%5gsecretsecretsecretsecretsecret", true},
        {Transform::UrlEncode, "secret secret&secret=secret/secret secret secret secret secret",
         false},
        {Transform::HtmlEscape, "secret\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\bsecret",
         false},
        // Long enough for two steps at a time, whose stand-ins for missing
        // special bytes are written past a step's output, up to the end.
        {Transform::UrlEncode,
         "secret secret&secret=secretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret secret/",
         false},
        {Transform::HtmlEscape,
         "secret<secret>secretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret"
         "secretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecretsecret'\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const velquarin_test::HeapText input = velquarin_test::heap_copy(c.text);
        start_tracking();
        char *result = apply(c.transform, input.get());
        stop_tracking();
        const std::size_t scratch_released = expect_released_blocks_zero(tracked_blocks());
        if (c.fails) {
            EXPECT_EQ(result, nullptr);
            // The block that held the partial result went back wiped.
            EXPECT_GE(scratch_released, 1u);
        } else {
            ASSERT_NE(result, nullptr);
            cgi_util_zero_free_str(result);
            // The caller's release wipes up to the terminator only; nothing
            // the operation left past it (after an escaped zero, or by a
            // wide store near the end) may survive in the released block.
            const std::vector<Release> blocks = tracked_blocks();
            EXPECT_EQ(blocks.size(), 1u);
            for (const Release &b : blocks) {
                EXPECT_TRUE(b.released);
                EXPECT_TRUE(b.zero) << "released holding \"" << b.head << "\"";
            }
        }
    }
}

TEST(Response, EscapedCopyIsWipedAfterPrinting)
{
    const char *text = "<script>alert('s3cret')</script>";
    const std::string escaped = "&lt;script&gt;alert(&#x27;s3cret&#x27;)&lt;/script&gt;";
    velquarin_test::StdoutCapture capture;
    start_tracking();
    const int printed = cgi_response_print_html_escaped(text);
    stop_tracking();
    const std::string output = capture.finish();
    const std::vector<Release> blocks = tracked_blocks();

    EXPECT_EQ(output, escaped);
    EXPECT_EQ(printed, static_cast<int>(escaped.size()));
    EXPECT_GE(expect_released_blocks_zero(blocks), 1u);
    bool escaped_copy_seen = false;
    for (const Release &b : blocks)
        escaped_copy_seen |= b.released && b.size >= escaped.size() + 1;
    EXPECT_TRUE(escaped_copy_seen) << "no block the size of the escaped text was released";
}

// ---- The request record -----------------------------------------------------

TEST(RequestRelease, BodyAndEveryKeyAndValueAreWiped)
{
    struct Case {
        const char *name;
        const char *method;
        const char *query;
        std::string body;
    };
    const std::string large = "blob=" + std::string(60000, 'Z') + "&pw=hunter2";
    const Case cases[] = {
        {"form body", "POST", "ignored=1", "user=alice&pw=s3cr3t&note=two+words%21"},
        {"body with NUL bytes", "POST", nullptr, std::string("a=1\0b=secret\0", 13)},
        {"escaped zero in key and value", "POST", nullptr, "k%00hidden=v%00hidden&x=1"},
        {"undecodable value", "POST", nullptr, "card=4111%zz&cvv=123"},
        {"large body", "POST", nullptr, large},
        {"long escaped values", "POST", nullptr,
         "secretsecretsecretsecret%51%51%51=secretsecretsecretsecret%51%51%51secret"
         "&pw=%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51%51"},
        {"short escaped values with more body after them", "POST", nullptr,
         "pw=ab%41hunter2&pin=%31%32%33%34&user=alice&note=x"},
        {"query string", "GET", "q=red+apples&token=abc%41def", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string length = std::to_string(c.body.size());
        velquarin_test::CgiInput input({c.method, nullptr, c.query, length.c_str()}, c.body);
        CgiRequest *request = nullptr;
        ASSERT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
        ASSERT_EQ(cgi_request_get_data_length(request), c.body.size());
        start_tracking();
        ASSERT_EQ(cgi_request_parse(request), CGI_REQUEST_OK);
        stop_tracking();

        std::vector<std::size_t> watches;
        std::vector<std::string> names;
        const std::size_t body_watch =
            watch(request->data, static_cast<std::size_t>(request->data_length) + 1);
        // The key and value texts of each pair as the parser cuts them, in
        // order; form text ends at its first NUL.
        const std::string_view source = c.body.empty() ? std::string_view(c.query) : c.body;
        const auto segments = velquarin_test::form_segments(source.substr(0, source.find('\0')));
        std::size_t index = 0;
        for (const GList *link = request->parsed_data; link != nullptr;
             link = link->next, ++index) {
            ASSERT_LT(index, segments.size());
            const auto *pair = static_cast<const CgiRequestPair *>(link->data);
            const auto &[key_text, value_text] = segments[index];
            // Each key and value whole, not only up to its terminator:
            // nothing of the text may stay past it in the released block.
            if (pair->key != nullptr) {
                ASSERT_GE(tracked_size(pair->key), decoded_size(key_text));
                watches.push_back(watch(pair->key, tracked_size(pair->key)));
                names.push_back("key " + std::string(key_text));
            }
            if (pair->value != nullptr) {
                ASSERT_GE(tracked_size(pair->value), decoded_size(value_text));
                watches.push_back(watch(pair->value, tracked_size(pair->value)));
                names.push_back("value " + std::string(value_text));
            }
        }
        EXPECT_EQ(index, segments.size());
        EXPECT_FALSE(watches.empty());

        cgi_request_free(request);
        const Release body = release_of(body_watch);
        EXPECT_TRUE(body.released);
        EXPECT_TRUE(body.zero) << "body released holding \"" << body.head << "\"";
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const Release r = release_of(watches[i]);
            EXPECT_TRUE(r.released) << names[i];
            EXPECT_TRUE(r.zero) << names[i] << " released holding \"" << r.head << "\"";
        }
    }
}

TEST(RequestRelease, ParseWipesWhatItDiscards)
{
    const std::string body = "card=4111%zz&%4=pin&cvv=12%g3&ok=1";
    const std::string length = std::to_string(body.size());
    velquarin_test::CgiInput input({"POST", nullptr, nullptr, length.c_str()}, body);
    CgiRequest *request = nullptr;
    ASSERT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
    start_tracking();
    const CgiRequestResult result = cgi_request_parse(request);
    stop_tracking();
    EXPECT_EQ(result, CGI_REQUEST_OK);
    // Three decodes fail, each after writing part of its text.
    EXPECT_GE(expect_released_blocks_zero(tracked_blocks()), 3u);
    EXPECT_EQ(cgi_request_get_value(request, "card"), nullptr);
    EXPECT_STREQ(cgi_request_get_value(request, "ok"), "1");
    cgi_request_free(request);
}

TEST(RequestRelease, ShortBodyIsWipedWhenTheReadFails)
{
    const std::string sent = "s3cr";
    velquarin_test::CgiInput input({"POST", nullptr, nullptr, "10"}, sent);
    CgiRequest *request = nullptr;
    start_tracking();
    const CgiRequestResult result = cgi_request_read(&request);
    stop_tracking();
    EXPECT_EQ(result, CGI_REQUEST_ERROR_READ);
    EXPECT_EQ(request, nullptr);
    bool body_buffer_seen = false;
    for (const Release &b : tracked_blocks()) {
        if (b.size != 11)
            continue;
        body_buffer_seen = true;
        EXPECT_TRUE(b.released);
        EXPECT_TRUE(b.zero) << "partial body released holding \"" << b.head << "\"";
    }
    EXPECT_TRUE(body_buffer_seen) << "no buffer of 10 + 1 bytes was allocated";
}

} // namespace
