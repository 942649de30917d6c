// SPDX-License-Identifier: ISC
// Response output compared byte for byte, CR LF included, with a check that
// each call flushed (or left untouched) what stdout held before it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "support/repeated_text.h"
#include "support/stdout_capture.h"
#include "velquarin.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

struct Output {
    int result;
    std::string written; // what reached the file descriptor, unflushed bytes excluded
};

// Runs call with stdout on a fresh memory file. pending is put in stdout's
// buffer first: it reaches the file only if the call flushed.
Output capture(const std::function<int()> &call, const char *pending)
{
    velquarin_test::StdoutCapture file;
    // Fully buffered, as stdout is when a web server reads it from a pipe.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    std::fputs(pending, stdout);
    const int result = call();
    return {result, file.finish_unflushed()};
}

// A null format is not an error; the pragma keeps -Wformat quiet about it.
int print_without_format()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const char *no_format = nullptr;
    return cgi_response_print(no_format);
#pragma GCC diagnostic pop
}

// A null string the compiler cannot see, so it does not warn.
const char *null_text()
{
    static const char *volatile text = nullptr;
    return text;
}

struct Case {
    const char *name;
    std::function<int()> call;
    int result;
    std::string written; // after the pending "~" when the call flushes
};

// A null string under a precision of 5: glibc prints nothing of it, musl
// cuts it.
#if defined(__GLIBC__)
constexpr std::string_view kNullCutToFive;
#else
constexpr std::string_view kNullCutToFive = "(null";
#endif

TEST(Response, Table)
{
    const Case rows[] = {
        {"status default", [] { return cgi_response_print_status(nullptr); }, 16,
         "~Status: 200 OK\r\n"},
        {"status", [] { return cgi_response_print_status("404 Not Found"); }, 23,
         "~Status: 404 Not Found\r\n"},
        {"status with CR LF", [] { return cgi_response_print_status("200 OK\r\nSet-Cookie: a=b"); },
         -1, ""},
        {"status with LF", [] { return cgi_response_print_status("200 OK\n"); }, -1, ""},
        {"status with CR", [] { return cgi_response_print_status("200\rOK"); }, -1, ""},
        {"content type", [] { return cgi_response_print_content_type("text/html"); }, 25,
         "~Content-Type: text/html\r\n"},
        {"content type with parameter",
         [] { return cgi_response_print_content_type("text/html; charset=utf-8"); }, 40,
         "~Content-Type: text/html; charset=utf-8\r\n"},
        {"content type null", [] { return cgi_response_print_content_type(nullptr); }, 0, ""},
        {"content type with LF",
         [] { return cgi_response_print_content_type("text/html\n\n<script>"); }, -1, ""},
        {"content type as format", [] { return cgi_response_print_content_type("%s%n"); }, 20,
         "~Content-Type: %s%n\r\n"},
        {"length 0", [] { return cgi_response_print_content_length(0); }, 19,
         "~Content-Length: 0\r\n"},
        // unsigned long has 32 bits on ILP32 targets, 64 elsewhere.
        {"length max", [] { return cgi_response_print_content_length(ULONG_MAX); },
         static_cast<int>(18 + std::to_string(ULONG_MAX).size()),
         "~Content-Length: " + std::to_string(ULONG_MAX) + "\r\n"},
        {"crlf", [] { return cgi_response_print_crlf(); }, 2, "~\r\n"},
        {"print", [] { return cgi_response_print("<p>%d %s</p>", 42, "x"); }, 11, "~<p>42 x</p>"},
        {"print positional", [] { return cgi_response_print("%2$s %1$s", "a", "b"); }, 3, "~b a"},
        {"one string is never a format", [] { return cgi_response_print("%s", "100% %s%n"); }, 9,
         "~100% %s%n"},
        {"a length and one string", [] { return cgi_response_print("%.*s", 3, "abcdef"); }, 3,
         "~abc"},
        {"a length past the string's end", [] { return cgi_response_print("%.*s", 10, "ab\0cd"); },
         2, "~ab"},
        {"a negative length", [] { return cgi_response_print("%.*s", -1, "abc"); }, 3, "~abc"},
        // As the C library's printf prints a null string, whole or cut.
        {"a null string", [] { return cgi_response_print("%s", null_text()); }, 6, "~(null)"},
        {"a null string cut short", [] { return cgi_response_print("%.*s", 5, null_text()); },
         static_cast<int>(kNullCutToFive.size()), "~" + std::string(kNullCutToFive)},
        {"a null string just whole", [] { return cgi_response_print("%.*s", 6, null_text()); }, 6,
         "~(null)"},
        {"a null string with room", [] { return cgi_response_print("%.*s", 7, null_text()); }, 6,
         "~(null)"},
        {"text and strings", [] { return cgi_response_print("%s: %.*s\r\n", "Name", 3, "valu"); },
         11, "~Name: val\r\n"},
        {"a percent sign", [] { return cgi_response_print("100%% of %s%%", "it"); }, 11,
         "~100% of it%"},
        {"a width is the formatter's", [] { return cgi_response_print("[%5s]", "ab"); }, 7,
         "~[   ab]"},
        {"more pieces than one write takes",
         [] {
             return cgi_response_print("%s.%s.%s.%s.%s.%s.%s.%s.%s", "a", "b", "c", "d", "e", "f",
                                       "g", "h", "i");
         },
         17, "~a.b.c.d.e.f.g.h.i"},
        {"a number and a long string",
         [] { return cgi_response_print("%d:%s", 42, std::string(5000, 'y').c_str()); }, 5003,
         "~42:" + std::string(5000, 'y')},
        // Longer than the formatter's first buffer: formatted again, whole.
        {"formatted past the first buffer",
         [] { return cgi_response_print("%s|%d", std::string(300, 'x').c_str(), 7); }, 302,
         "~" + std::string(300, 'x') + "|7"},
        // Around the size of that buffer, 256 bytes with its NUL.
        {"formatted to 255 bytes",
         [] { return cgi_response_print("%s|%d", std::string(253, 'x').c_str(), 7); }, 255,
         "~" + std::string(253, 'x') + "|7"},
        {"formatted to 256 bytes",
         [] { return cgi_response_print("%s|%d", std::string(254, 'x').c_str(), 7); }, 256,
         "~" + std::string(254, 'x') + "|7"},
        {"formatted to 257 bytes",
         [] { return cgi_response_print("%s|%d", std::string(255, 'x').c_str(), 7); }, 257,
         "~" + std::string(255, 'x') + "|7"},
        {"print null format", [] { return print_without_format(); }, 0, ""},
        {"escaped", [] { return cgi_response_print_html_escaped("a<b"); }, 6, "~a&lt;b"},
        {"escaped lines", [] { return cgi_response_print_html_escaped("1\r\n2"); }, 8,
         "~1<br/>\n2"},
        {"escaped is no format", [] { return cgi_response_print_html_escaped("%s%n"); }, 4,
         "~%s%n"},
        {"escaped empty still flushes", [] { return cgi_response_print_html_escaped(""); }, 0, "~"},
        {"escaped null", [] { return cgi_response_print_html_escaped(nullptr); }, 0, ""},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.name);
        const Output out = capture(row.call, "~");
        EXPECT_EQ(out.result, row.result);
        EXPECT_EQ(out.written, row.written);
    }
}

// A whole answer, call by call, as a CGI program writes it.
TEST(Response, WholeAnswer)
{
    const Output out = capture(
        [] {
            int total = cgi_response_print_status("201 Created");
            total += cgi_response_print_content_type("text/plain");
            total += cgi_response_print_content_length(5);
            total += cgi_response_print_crlf();
            total += cgi_response_print("%s", "hello");
            return total;
        },
        "");
    const std::string expected = "Status: 201 Created\r\nContent-Type: text/plain\r\n"
                                 "Content-Length: 5\r\n\r\nhello";
    EXPECT_EQ(out.written, expected);
    EXPECT_EQ(out.result, static_cast<int>(expected.size()));
}

// A null string under every precision from none to past its length, as
// the C library's own printf gives it.
TEST(Response, NullStringUnderEveryPrecisionAsTheCLibrary)
{
    for (int precision = -1; precision <= 8; ++precision) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        char expected[16];
        const int length = std::snprintf(expected, sizeof expected, "%.*s", precision, null_text());
        ASSERT_GE(length, 0);
        const Output out = capture(
            [precision] { return cgi_response_print("%.*s", precision, null_text()); }, "~");
        EXPECT_EQ(out.result, length);
        EXPECT_EQ(out.written, "~" + std::string(expected));
    }
}

// An output error is -1, not a crash.
TEST(Response, OutputErrorIsNegative)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[1]);
    // A read-only descriptor: the write fails with EBADF.
    dup2(pipe_fds[0], STDOUT_FILENO);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int result = cgi_response_print("%s", "lost");
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipe_fds[0]);
    EXPECT_LT(result, 0);
}

// No line longer than an int can count is handed to the formatter or the
// descriptor: the call refuses it whole. The texts are gigabytes long but
// mapped from one chunk, so the test costs a few megabytes.
TEST(Response, LinesBeyondIntMaxAreRefusedWhole)
{
    if (sizeof(void *) < 8)
        GTEST_SKIP() << "needs more address space than a 32-bit process has";
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "reading gigabytes byte by byte takes minutes under valgrind; "
                        "the plain and sanitizer builds run it";
    // The shortest lengths whose line is one byte too long.
    const std::size_t status_length = std::size_t{INT_MAX} - 9; // "Status: " and CR LF
    const std::size_t type_length = std::size_t{INT_MAX} - 15;  // "Content-Type: " and CR LF
    const std::size_t quotes = std::size_t{INT_MAX} / 6 + 1;    // six bytes each, escaped
    const velquarin_test::RepeatedText status('a', status_length);
    const velquarin_test::RepeatedText type('a', type_length);
    const velquarin_test::RepeatedText quoted('"', quotes);
    ASSERT_NE(status.c_str(), nullptr);
    ASSERT_NE(type.c_str(), nullptr);
    ASSERT_NE(quoted.c_str(), nullptr);

    const Case rows[] = {
        {"status", [&] { return cgi_response_print_status(status.c_str()); }, -1, ""},
        {"content type", [&] { return cgi_response_print_content_type(type.c_str()); }, -1, ""},
        {"escaped text", [&] { return cgi_response_print_html_escaped(quoted.c_str()); }, -1, ""},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.name);
        const Output out = capture(row.call, "");
        EXPECT_EQ(out.result, row.result);
        EXPECT_EQ(out.written, row.written);
    }
}

// Runs call with stdout on /dev/null, where gigabytes cost nothing to write.
int on_dev_null(const std::function<int()> &call)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved < 0 || null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
        ADD_FAILURE() << "stdout could not be put on /dev/null";
        return -2;
    }
    close(null_fd);
    const int result = call();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return result;
}

// The longest line an int can count is still printed, and counted.
TEST(Response, LinesOfExactlyIntMaxArePrinted)
{
    if (sizeof(void *) < 8)
        GTEST_SKIP() << "needs more address space than a 32-bit process has";
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "reading gigabytes byte by byte takes minutes under valgrind; "
                        "the plain and sanitizer builds run it";
    const velquarin_test::RepeatedText status('a', std::size_t{INT_MAX} - 10);
    const velquarin_test::RepeatedText type('a', std::size_t{INT_MAX} - 16);
    const velquarin_test::RepeatedText text('a', std::size_t{INT_MAX});
    ASSERT_NE(status.c_str(), nullptr);
    ASSERT_NE(type.c_str(), nullptr);
    ASSERT_NE(text.c_str(), nullptr);

    const Case rows[] = {
        {"status", [&] { return cgi_response_print_status(status.c_str()); }, INT_MAX, ""},
        {"content type", [&] { return cgi_response_print_content_type(type.c_str()); }, INT_MAX,
         ""},
        {"formatted string", [&] { return cgi_response_print("%s", text.c_str()); }, INT_MAX, ""},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(on_dev_null(row.call), row.result);
    }
}

} // namespace
