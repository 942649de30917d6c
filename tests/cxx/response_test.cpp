// SPDX-License-Identifier: ISC
// velquarin::response against the C calls it wraps, byte for byte, CR LF
// included: the one-call forms pass results through; header() and
// redirect() refuse what could add or end a header line; print() writes
// every byte of a text of any length, never as a format.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "support/stdout_capture.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;
using namespace std::string_literals;

// Holds what one call returned next to the bytes it sent to stdout, so a test can check the count
// and the text separately. A call that reports failure after printing half a line is caught this
// way.
struct Output {
    long long result;
    std::string written;
};

// Runs the call between the start and the finish of a stdout capture. The result is stored first,
// because finish() must run only after the call has written its output. Callables that return int
// also fit, since std::function converts their result to long long.
Output capture(const std::function<long long()> &call)
{
    velquarin_test::StdoutCapture capture;
    const long long result = call();
    return {result, capture.finish()};
}

// A view of text that does not end in a NUL byte.
std::string_view unterminated(const std::string &storage, std::size_t length)
{
    // The view borrows storage, which must outlive it, and length must not exceed storage.size().
    // The byte after the view is ordinary text as long as length is smaller than the storage. A
    // callee that looked for a terminator would therefore run on and print too much.
    return std::string_view(storage.data(), length);
}

TEST(CxxResponse, EachCallPrintsAndReturnsWhatTheCCallDoes)
{
    // Cut at 13 this gives "404 Not Found", at 16 it also takes CR LF and the "t", and at 9 it
    // ends in "404 Not F". The lambdas below capture it by reference, so it has to stay alive
    // until the loop has run them.
    const std::string storage = "404 Not Found\r\ntext/html;x";
    struct Case {
        const char *name;
        std::function<long long()> cxx;
        std::function<long long()> c;
    };
    // Each row pairs a C++ call with the C call that must behave the same. The expected text is
    // whatever the C side prints, so this table proves agreement between the two, not any
    // particular wording.
    const Case cases[] = {
        {"default status", [] { return vq::response::status(); },
         [] { return cgi_response_print_status(nullptr); }},
        {"status", [] { return vq::response::status("404 Not Found"); },
         [] { return cgi_response_print_status("404 Not Found"); }},
        {"status from a view", [&] { return vq::response::status(unterminated(storage, 13)); },
         [] { return cgi_response_print_status("404 Not Found"); }},
        {"status with CR LF", [&] { return vq::response::status(unterminated(storage, 16)); },
         [] { return cgi_response_print_status("404 Not Found\r\nt"); }},
        {"content type", [] { return vq::response::content_type("text/html"s); },
         [] { return cgi_response_print_content_type("text/html"); }},
        {"content type NULL", [] { return vq::response::content_type(nullptr); },
         [] { return cgi_response_print_content_type(nullptr); }},
        {"content type with LF", [] { return vq::response::content_type("a\nb"); },
         [] { return cgi_response_print_content_type("a\nb"); }},
        {"content length", [] { return vq::response::content_length(ULONG_MAX); },
         [] { return cgi_response_print_content_length(ULONG_MAX); }},
        {"end of header", [] { return vq::response::end_headers(); },
         [] { return cgi_response_print_crlf(); }},
        {"escaped", [] { return vq::response::print_escaped("a<b & 'c'"); },
         [] { return cgi_response_print_html_escaped("a<b & 'c'"); }},
        {"escaped from a view",
         [&] { return vq::response::print_escaped(unterminated(storage, 9)); },
         [] { return cgi_response_print_html_escaped("404 Not F"); }},
        {"escaped empty", [] { return vq::response::print_escaped(std::string_view()); },
         [] { return cgi_response_print_html_escaped(""); }},
        {"escaped NULL", [] { return vq::response::print_escaped(nullptr); },
         [] { return cgi_response_print_html_escaped(nullptr); }},
        {"print is never a format", [] { return vq::response::print("%s%n%d"); },
         [] { return cgi_response_print("%s", "%s%n%d"); }},
        {"checked printf", [] { return vq::response::printf("%2$s %1$d", 7, "b"); },
         [] { return cgi_response_print("%2$s %1$d", 7, "b"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two calls run in separate captures, one after the other, so neither one's output can
        // end up in the other's text.
        const Output cxx = capture(c.cxx);
        const Output expected = capture(c.c);
        EXPECT_EQ(cxx.result, expected.result);
        EXPECT_EQ(cxx.written, expected.written);
    }
}

// The C calls would stop at the NUL byte and print the text cut short.
TEST(CxxResponse, ANulByteInAViewIsRefused)
{
    // The length is explicit because a view built from the bare literal would end at the NUL and
    // hold only "200 OK", six bytes. With 22 the NUL and the text behind it are part of the view.
    const std::string_view status("200 OK\0Set-Cookie: a=b", 22);
    for (const auto &call : std::initializer_list<std::function<long long()>>{
             [&] { return vq::response::status(status); },
             [&] { return vq::response::content_type(std::string(status)); },
             [&] { return vq::response::print_escaped(status); }}) {
        const Output out = capture(call);
        // Both checks are needed: -1 shows the refusal, and the empty output shows that it came
        // before a single byte was written.
        EXPECT_EQ(out.result, -1);
        EXPECT_EQ(out.written, "");
    }
}

TEST(CxxResponse, HeaderPrintsAValidLineAndRefusesTheRest)
{
    struct Case {
        const char *name;
        std::string_view header;
        std::string_view value;
        bool printed;
    };
    // Some literals are split in two because a hex escape takes every hex digit that follows it:
    // "\x01c" would be one escape, not a control byte and a "c". Texts with a NUL are given as
    // views with a length, for the same reason as a bare literal would be cut short.
    const Case cases[] = {
        {"plain", "Cache-Control", "no-store", true},
        {"cookie", "Set-Cookie", "id=a3f; Path=/; HttpOnly; SameSite=Lax", true},
        {"every token character", "!#$%&'*+-.^_`|~09AZaz", "x", true},
        {"empty value", "X-Empty", "", true},
        {"tab and spaces inside", "X-Spaced", " a\tb ", true},
        {"bytes above 0x7F", "X-Name",
         "Ren\xc3\xa9"
         "e",
         true},
        {"a value that looks like a format", "X-Format", "%s%n%p", true},
        {"CR LF: a header added", "Location", "/ok\r\nSet-Cookie: session=evil", false},
        {"LF alone", "Location", "/ok\nSet-Cookie: x", false},
        {"CR alone", "Location", "/ok\rx", false},
        {"CR LF CR LF: the header ended", "X-A", "b\r\n\r\n<script>", false},
        {"NUL", "X-A", std::string_view("b\0c", 3), false},
        {"other control byte", "X-A",
         "b\x01"
         "c",
         false},
        {"DEL", "X-A", "b\x7f", false},
        {"empty name", "", "x", false},
        {"space in the name", "Bad Name", "x", false},
        {"colon in the name", "Name:", "x", false},
        {"name with a line break", "X-A\r\nX-B", "x", false},
        {"separator in the name", "X(y)", "x", false},
        {"non-ASCII name", "N\xc3\xa4me", "x", false},
        {"NUL in the name", std::string_view("X\0Y", 3), "x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = capture([&] { return vq::response::header(c.header, c.value); });
        // Built from the views' full sizes. For "X-Empty" with an empty value the line is 7 + 2 +
        // 0 + 2 = 11 bytes, so an empty value still prints a line.
        const std::string line = std::string(c.header) + ": " + std::string(c.value) + "\r\n";
        EXPECT_EQ(out.result, c.printed ? static_cast<long long>(line.size()) : -1);
        EXPECT_EQ(out.written, c.printed ? line : "");
    }
    // No value at all prints nothing, as content_type(NULL) does.
    const Output none = capture([] { return vq::response::header("X-A", nullptr); });
    // Zero sets a missing value apart from a refused one, which returns -1.
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.written, "");
}

TEST(CxxResponse, RedirectWritesStatusAndLocation)
{
    struct Case {
        const char *name;
        std::function<int()> call;
        std::string written; // nothing when refused
    };
    // The first 9 bytes are "/done?x=1". If the view's length were ignored, "#ignored" would show
    // up in the Location line.
    const std::string target = "/done?x=1#ignored";
    // The two null arguments differ: without a location nothing is printed, while a null status
    // still gives a redirect. Leaving the status out is a third case and selects 303.
    const Case cases[] = {
        {"303 by default", [] { return vq::response::redirect("/done?x=1"); },
         "Status: 303 See Other\r\nLocation: /done?x=1\r\n"},
        {"own status, location from a view",
         [&] { return vq::response::redirect(unterminated(target, 9), "302 Found"); },
         "Status: 302 Found\r\nLocation: /done?x=1\r\n"},
        {"location with CR LF", [] { return vq::response::redirect("/ok\r\nSet-Cookie: a=b"); },
         ""},
        {"status with LF", [] { return vq::response::redirect("/ok", "303\nX: y"); }, ""},
        {"status with NUL", [] { return vq::response::redirect("/ok", std::string("30\0", 3)); },
         ""},
        {"no location", [] { return vq::response::redirect(nullptr); }, ""},
        {"no status: 302, not 200", [] { return vq::response::redirect("/x", nullptr); },
         "Status: 302 Found\r\nLocation: /x\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = capture(c.call);
        EXPECT_EQ(out.written, c.written);
        // An empty expected text stands for a refusal. Otherwise the result counts both lines
        // together: for the default case 23 bytes of status and 21 of location, 44 in all.
        EXPECT_EQ(out.result, c.written.empty() ? -1 : static_cast<long long>(c.written.size()));
    }
}

// The attack of a redirect built from a form field: decoded, the field
// holds a second header line. The C call that prints "Location: %s\r\n"
// would print it; redirect() prints nothing.
TEST(CxxResponse, ARedirectToADecodedFieldCannotAddAHeader)
{
    const vq::String next = vq::url_decode("/ok%0D%0ASet-Cookie:+session%3Devil");
    // Proves that decoding really produced the line break. Without it the refusal below would show
    // nothing, hence an ASSERT.
    ASSERT_EQ(next.view(), "/ok\r\nSet-Cookie: session=evil");
    const Output out = capture([&] { return vq::response::redirect(next); });
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.written, "");
    // Encoded back for a query, the same text is a harmless location.
    const vq::String encoded = vq::url_encode(next);
    // The escapes keep CR and LF as plain characters, so the value stays on one line. The slash
    // and the colon are encoded too, as the expected text shows.
    const Output safe = capture([&] { return vq::response::redirect(encoded); });
    EXPECT_EQ(safe.written,
              "Status: 303 See Other\r\nLocation: %2fok%0d%0aSet-Cookie%3a+session%3devil\r\n");
}

TEST(CxxResponse, PrintWritesEveryByteInPieces)
{
    // Every seventh byte is NUL, starting with the first, which makes 143 in 1000 bytes. The
    // letters follow a cycle of 26, so a dropped, repeated or shifted byte shows in the
    // comparison.
    std::string mixed;
    for (int i = 0; i < 1000; ++i)
        mixed += static_cast<char>(i % 7 == 0 ? '\0' : 'a' + i % 26);
    struct Case {
        const char *name;
        std::string text;
        // Passed to print_in_pieces() as its limit. Small limits let texts of a few bytes reach
        // the piece boundaries: "abcdefg" with a limit of 3 needs more than two pieces.
        int max_piece;
    };
    // The s suffix builds a std::string from the literal's full length. Without it the conversion
    // from a C string would stop at the first NUL and the row would test a shorter text.
    const Case cases[] = {
        {"empty", "", 4},
        {"one piece", "abc", 3},
        {"pieces of one byte", "abc", 1},
        {"a short last piece", "abcdefg", 3},
        {"NUL inside", "a\0b"s, 8},
        {"NUL at a piece's end", "ab\0cd"s, 3},
        {"NUL at a piece's start", "abc\0d"s, 3},
        {"only NUL bytes", "\0\0\0"s, 2},
        {"ends in NUL", "abc\0"s, 4},
        {"many NUL bytes, odd pieces", mixed, 7},
        {"'%' beside NUL bytes", "%s%\0%1$c\0%%%n\0"s, 5},
        {"a NUL run across pieces", "ab\0\0\0\0\0cd"s, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Output out =
            capture([&] { return vq::detail::print_in_pieces(c.text, c.max_piece); });
        // The result must be the total over all pieces, NUL bytes included, not the count of the
        // last piece.
        EXPECT_EQ(out.result, static_cast<long long>(c.text.size()));
        EXPECT_EQ(out.written, c.text);
    }
}

TEST(CxxResponse, PrintTakesEveryKindOfText)
{
    const std::string with_nul = "x\0y"s;
    const vq::String owned = vq::url_encode("a b");
    struct Case {
        const char *name;
        std::function<long long()> call;
        std::string written;
    };
    // NULL counts as empty text here: the result is 0, not an error. The std::string row must
    // return 3, which a count based on strlen() would miss.
    const Case cases[] = {
        {"C string", [] { return vq::response::print("<p>"); }, "<p>"},
        {"NULL", [] { return vq::response::print(nullptr); }, ""},
        {"std::string, NUL included", [&] { return vq::response::print(with_nul); }, with_nul},
        {"view", [&] { return vq::response::print(std::string_view(with_nul).substr(2)); }, "y"},
        {"String", [&] { return vq::response::print(owned); }, "a+b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = capture(c.call);
        EXPECT_EQ(out.result, static_cast<long long>(c.written.size()));
        EXPECT_EQ(out.written, c.written);
    }
}

// An output error is the C call's negative count, and printing stops.
TEST(CxxResponse, PrintReturnsTheFirstError)
{
    // Text still buffered has to leave through the real stdout before the descriptor is swapped;
    // afterwards it would go to the end that refuses writes.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[1]);
    dup2(pipe_fds[0], STDOUT_FILENO); // read-only: every write fails
    // Without a buffer the failure appears in the printing call itself. With one, a few bytes
    // would be accepted and the error would come only at a later flush.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const long long pieces = vq::detail::print_in_pieces("abcdef", 2);
    const long long whole = vq::response::print(std::string("abc"));
    const int header = vq::response::header("X-A", "b");
    // The stream's error flag stays set until it is cleared, so later users of stdout would still
    // see the failure.
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipe_fds[0]);
    // Checked only after stdout is back, since a failed expectation is reported there. The results
    // were kept in variables for this reason.
    EXPECT_LT(pieces, 0);
    EXPECT_LT(whole, 0);
    EXPECT_LT(header, 0);
}

} // namespace
