// SPDX-License-Identifier: ISC
// multipart/form-data: what is accepted and given, what is refused and
// with which code, the limits at and around each cap, and that contents
// are views into the body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "support/cgi_input.h"
#include "velquarin-web.h"

namespace {

using namespace std::string_literals;

constexpr const char *kType = "multipart/form-data; boundary=XyZ";

// The body in a block of its exact size, without a terminator, so the
// address sanitizer catches a read past its end.
struct ExactBody {
    explicit ExactBody(const std::string &bytes)
        : data(static_cast<char *>(g_malloc(bytes.size() + (bytes.empty() ? 1 : 0)))),
          size(bytes.size())
    {
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    struct Free {
        void operator()(char *p) const { g_free(p); }
    };
    std::unique_ptr<char, Free> data;
    std::size_t size;
};

struct MultipartFree {
    void operator()(VqMultipart *m) const { vq_multipart_free(m); }
};
using Parsed = std::unique_ptr<VqMultipart, MultipartFree>;

struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
    std::string data;
};

std::string describe(const std::vector<Part> &parts)
{
    std::string text;
    for (const Part &p : parts)
        text += "[" + p.name + "|" + p.filename.value_or("(none)") + "|" +
                p.content_type.value_or("(none)") + "|" + p.data + "]";
    return text;
}

struct Outcome {
    VqResult result;
    std::vector<Part> parts;
};

Outcome parse(const char *content_type, const std::string &body,
              const VqMultipartLimits *limits = nullptr)
{
    const ExactBody copy(body);
    VqMultipart *raw = reinterpret_cast<VqMultipart *>(&raw); // must be overwritten
    const VqResult result =
        vq_multipart_parse_bytes(content_type, copy.data.get(), copy.size, limits, &raw);
    Parsed parsed(raw);
    Outcome outcome{result, {}};
    if (result != VQ_OK) {
        EXPECT_EQ(raw, nullptr);
        return outcome;
    }
    const std::size_t count = vq_multipart_count(raw);
    for (std::size_t i = 0; i < count; ++i) {
        const VqMultipartPart *p = vq_multipart_get_part(raw, i);
        // Contents are views into the body, never copies.
        EXPECT_TRUE(p->data >= copy.data.get() &&
                    p->data + p->length <= copy.data.get() + copy.size);
        outcome.parts.push_back(
            {p->name, p->filename ? std::optional<std::string>(p->filename) : std::nullopt,
             p->content_type ? std::optional<std::string>(p->content_type) : std::nullopt,
             std::string(p->data, p->length)});
    }
    EXPECT_EQ(vq_multipart_get_part(raw, count), nullptr);
    return outcome;
}

std::string field(const std::string &name, const std::string &value)
{
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

const std::string kClose = "--XyZ--\r\n";

struct Accepted {
    const char *title;
    std::string body;
    std::vector<Part> parts;
};

TEST(Multipart, AcceptedBodiesGiveTheirParts)
{
    const Accepted rows[] = {
        {"one field", field("a", "1") + kClose, {{"a", {}, {}, "1"}}},
        {"two fields in order, duplicates kept",
         field("a", "1") + field("b", "") + field("a", "3") + kClose,
         {{"a", {}, {}, "1"}, {"b", {}, {}, ""}, {"a", {}, {}, "3"}}},
        {"no parts", kClose, {}},
        {"a file with its type",
         "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\nhello\r\n" +
             kClose,
         {{"f", "a.txt", "text/plain", "hello"}}},
        {"an empty file input",
         "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n\r\n" +
             kClose,
         {{"f", "", "application/octet-stream", ""}}},
        {"binary content with CR, LF, NUL, dashes and boundary prefixes",
         field("b", "\r\n--XyZx\r\n--Xy\r\r\n-\n--XyZ-a\0\xff--"s) + kClose,
         {{"b", {}, {}, "\r\n--XyZx\r\n--Xy\r\r\n-\n--XyZ-a\0\xff--"s}}},
        {"preamble and epilogue ignored",
         "This is a preamble.\r\n--XyZx not yet\r\n" + field("a", "1") +
             "--XyZ--\r\nepilogue --XyZ\r\n",
         {{"a", {}, {}, "1"}}},
        {"preamble with bare LF lines",
         "pre\namble\n" + field("a", "1") + kClose,
         {{"a", {}, {}, "1"}}},
        {"close without CR LF at the end", field("a", "1") + "--XyZ--", {{"a", {}, {}, "1"}}},
        {"transport padding after boundaries",
         "--XyZ \t\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--XyZ-- \r\n",
         {{"a", {}, {}, "1"}}},
        {"header names in any case, blanks around values",
         "--XyZ\r\ncOnTeNt-DiSpOsItIoN:form-data;name=\"a\"  \r\nCONTENT-TYPE: \ttext/x "
         "\t\r\n\r\n1\r\n" +
             kClose,
         {{"a", {}, "text/x", "1"}}},
        {"the first Content-Type counts, other headers are ignored",
         "--XyZ\r\nContent-Disposition: form-data; name=a\r\nContent-Type: a/b\r\n"
         "Content-Type: c/d\r\nX-Other: 1\r\nContent-Transfer-Encoding: base64\r\n\r\nAA\r\n" +
             kClose,
         {{"a", {}, "a/b", "AA"}}},
        {"parameters in any case and order, unknown ones ignored",
         "--XyZ\r\nContent-Disposition: FORM-DATA; FileName=\"x\"; size=3; "
         "NAME=\"a\";\r\n\r\n1\r\n" +
             kClose,
         {{"a", "x", {}, "1"}}},
        {"escaped quote and backslash; other backslashes kept",
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\\\"b\\\\c\"; "
         "filename=\"C:\\dir\\f.txt\"\r\n\r\n1\r\n" +
             kClose,
         {{"a\"b\\c", "C:\\dir\\f.txt", {}, "1"}}},
        {"a browser's escapes stay as sent: %22, %0D%0A, UTF-8",
         "--XyZ\r\nContent-Disposition: form-data; name=\"q%22\"; filename=\"Ren\xc3\xa9 "
         "%22x%22%0A.txt\"\r\n\r\n1\r\n" +
             kClose,
         {{"q%22", "Ren\xc3\xa9 %22x%22%0A.txt", {}, "1"}}},
        {"filename* over filename",
         "--XyZ\r\nContent-Disposition: form-data; name=f; filename=\"plain.txt\"; "
         "filename*=UTF-8''%e2%82%ac%20rates.txt\r\n\r\n1\r\n" +
             kClose,
         {{"f", "\xe2\x82\xac rates.txt", {}, "1"}}},
        {"filename* alone, quoted, with a language",
         "--XyZ\r\nContent-Disposition: form-data; name=f; "
         "filename*=\"us-ascii'en'a%2Fb\"\r\n\r\n1\r\n" +
             kClose,
         {{"f", "a/b", {}, "1"}}},
        {"filename* that does not decode yields to filename",
         "--XyZ\r\nContent-Disposition: form-data; name=f; filename=\"p\"; "
         "filename*=iso-8859-1''%e9\r\n\r\n1\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=g; filename=\"q\"; "
         "filename*=UTF-8''%zz\r\n\r\n2\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=h; filename=\"r\"; "
         "filename*=UTF-8''%0a\r\n\r\n3\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=i; filename*=UTF-8'%41\r\n\r\n4\r\n" +
             kClose,
         {{"f", "p", {}, "1"}, {"g", "q", {}, "2"}, {"h", "r", {}, "3"}, {"i", {}, {}, "4"}}},
        {"part without content: the delimiter right after the header lines",
         "--XyZ\r\nContent-Disposition: form-data; name=a\r\n\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=b\r\n\r\n2\r\n" +
             kClose,
         {{"a", {}, {}, ""}, {"b", {}, {}, "2"}}},
        {"content that is only CR LF", field("a", "\r\n") + kClose, {{"a", {}, {}, "\r\n"}}},
    };
    for (const Accepted &row : rows) {
        SCOPED_TRACE(row.title);
        const Outcome outcome = parse(kType, row.body);
        ASSERT_EQ(outcome.result, VQ_OK);
        EXPECT_EQ(describe(outcome.parts), describe(row.parts));
    }
}

struct Refused {
    const char *title;
    std::string body;
    VqResult result;
};

const std::string kDisposition = "Content-Disposition: form-data; name=a\r\n";

TEST(Multipart, MalformedBodiesAreRefusedWhole)
{
    const Refused rows[] = {
        {"empty body", "", VQ_ERROR_MULTIPART_UNTERMINATED},
        {"no boundary at all", "a=1&b=2", VQ_ERROR_MULTIPART_UNTERMINATED},
        {"no closing boundary", field("a", "1"), VQ_ERROR_MULTIPART_UNTERMINATED},
        {"truncated in the content", field("a", "1") + "--Xy", VQ_ERROR_MULTIPART_UNTERMINATED},
        {"truncated after the boundary", field("a", "1") + "--XyZ",
         VQ_ERROR_MULTIPART_UNTERMINATED},
        {"truncated in the header lines", "--XyZ\r\nContent-Disposition: form-",
         VQ_ERROR_MULTIPART_UNTERMINATED},
        {"truncated before the blank line", "--XyZ\r\n" + kDisposition,
         VQ_ERROR_MULTIPART_UNTERMINATED},
        {"closing boundary ending in CR", field("a", "1") + "--XyZ--\r",
         VQ_ERROR_MULTIPART_UNTERMINATED},
        {"a good part, then a broken one",
         field("a", "1") + "--XyZ\r\nContent-Disposition: form-data\r\n\r\n2\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"bytes after the boundary",
         field("a", "1") + "--XyZ x\r\n" + kDisposition + "\r\n\r\n" + kClose,
         VQ_ERROR_MULTIPART_BOUNDARY_LINE},
        {"CR then not LF after the boundary", field("a", "1") + "--XyZ\rx\r\n" + kClose,
         VQ_ERROR_MULTIPART_BOUNDARY_LINE},
        {"bytes after the closing boundary", field("a", "1") + "--XyZ--epilogue\r\n",
         VQ_ERROR_MULTIPART_BOUNDARY_LINE},
        {"bare LF after the first boundary", "--XyZ\n" + kDisposition + "\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"bare LF after a boundary", field("a", "1") + "--XyZ\nx\r\n" + kClose,
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"bare LF after the closing boundary", field("a", "1") + "--XyZ--\n",
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"bare LF ending a header line",
         "--XyZ\r\nContent-Disposition: form-data; name=a\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"bare LF as the blank line", "--XyZ\r\n" + kDisposition + "\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"an LF-only body", "--XyZ\nContent-Disposition: form-data; name=a\n\n1\n--XyZ--\n",
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"CR inside a header line", "--XyZ\r\n" + kDisposition + "X: a\rb\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_BARE_LINE_END},
        {"header line without a colon",
         "--XyZ\r\n" + kDisposition + "Content-Type text/plain\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"empty header name", "--XyZ\r\n" + kDisposition + ": x\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"blank before the colon",
         "--XyZ\r\nContent-Disposition : form-data; name=a\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"folded header line", "--XyZ\r\n" + kDisposition + "X-A: 1\r\n 2\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"control byte in a value", "--XyZ\r\n" + kDisposition + "X-A: 1\x01\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"NUL in a name",
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\0b\"\r\n\r\n1\r\n"s + kClose,
         VQ_ERROR_MULTIPART_HEADER_SYNTAX},
        {"the boundary as a header line",
         "--XyZ\r\n" + kDisposition + "--XyZ\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_BOUNDARY_IN_HEADER},
        {"the next part where the header lines should end",
         "--XyZ\r\n" + kDisposition + field("b", "2") + kClose,
         VQ_ERROR_MULTIPART_BOUNDARY_IN_HEADER},
        {"no Content-Disposition", "--XyZ\r\nContent-Type: text/plain\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"no header lines at all", "--XyZ\r\n\r\n1\r\n" + kClose, VQ_ERROR_MULTIPART_DISPOSITION},
        {"not form-data", "--XyZ\r\nContent-Disposition: attachment; name=a\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"no name", "--XyZ\r\nContent-Disposition: form-data; filename=a\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"empty name", "--XyZ\r\nContent-Disposition: form-data; name=\"\"\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"two names",
         "--XyZ\r\nContent-Disposition: form-data; name=a; Name=b\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"two filenames",
         "--XyZ\r\nContent-Disposition: form-data; name=a; filename=x; filename=y\r\n\r\n1\r\n" +
             kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"two Content-Disposition lines",
         "--XyZ\r\n" + kDisposition + "Content-Disposition: form-data; name=b\r\n\r\n1\r\n" +
             kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"unterminated quote",
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"a quote escaped at the end",
         "--XyZ\r\nContent-Disposition: form-data; name=a; filename=\"x\\\"\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"a value that is not a token",
         "--XyZ\r\nContent-Disposition: form-data; name=a b\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
        {"two semicolons",
         "--XyZ\r\nContent-Disposition: form-data; name=a;;\r\n\r\n1\r\n" + kClose,
         VQ_ERROR_MULTIPART_DISPOSITION},
    };
    for (const Refused &row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(parse(kType, row.body).result, row.result);
    }
}

TEST(Multipart, BoundaryComesFromTheContentType)
{
    const std::string seventy(70, 'b');
    struct Row {
        std::string content_type;
        std::string boundary; // empty: refused with result
        VqResult result;
    };
    const Row rows[] = {
        {"multipart/form-data; boundary=XyZ", "XyZ", VQ_OK},
        {"Multipart/Form-Data;BOUNDARY=\"XyZ\"", "XyZ", VQ_OK},
        {"multipart/form-data; charset=utf-8; boundary=\"a b'()+_,-./:=?\"", "a b'()+_,-./:=?",
         VQ_OK},
        {"  multipart/form-data ; boundary = XyZ ;", "XyZ", VQ_OK},
        {"multipart/form-data; boundary=" + seventy, seventy, VQ_OK},
        {"multipart/form-data; boundary=" + seventy + "b", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=\"\"", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=\"ends in space \"", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=a*b", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=\"a\\(b\"", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=a; boundary=a", "", VQ_ERROR_MULTIPART_BOUNDARY},
        {"multipart/form-data; boundary=\"XyZ", "", VQ_ERROR_MULTIPART_CONTENT_TYPE},
        {"multipart/form-data boundary=XyZ", "", VQ_ERROR_MULTIPART_CONTENT_TYPE},
        {"multipart/mixed; boundary=XyZ", "", VQ_ERROR_MULTIPART_CONTENT_TYPE},
        {"application/x-www-form-urlencoded", "", VQ_ERROR_MULTIPART_CONTENT_TYPE},
        {"", "", VQ_ERROR_MULTIPART_CONTENT_TYPE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.content_type);
        const std::string b = row.boundary.empty() ? "XyZ" : row.boundary;
        const std::string body = "--" + b + "\r\n" + kDisposition + "\r\n1\r\n--" + b + "--\r\n";
        const Outcome outcome = parse(row.content_type.c_str(), body);
        ASSERT_EQ(outcome.result, row.result);
        if (row.result == VQ_OK) {
            EXPECT_EQ(describe(outcome.parts), describe({{"a", {}, {}, "1"}}));
        }
    }
}

// Each limit at its cap less one and at its cap is accepted, one above is
// refused with its own code; the others are left at their defaults.
TEST(Multipart, LimitsRefuseJustAboveTheirCaps)
{
    struct Row {
        const char *title;
        std::size_t VqMultipartLimits::*limit;
        std::function<std::string(std::size_t)> body_reaching; // reaches n of the limit
        VqResult result;
    };
    const auto parts = [](std::size_t n) {
        std::string body;
        for (std::size_t i = 0; i < n; ++i)
            body += field("f" + std::to_string(i), "v");
        return body + kClose;
    };
    const auto lines = [](std::size_t n) {
        std::string body = "--XyZ\r\n" + kDisposition;
        for (std::size_t i = 1; i < n; ++i)
            body += "X-A: 1\r\n";
        return body + "\r\n1\r\n" + kClose;
    };
    // kDisposition is 40 bytes with its CR LF; pad it to n bytes of line.
    const auto line_bytes = [](std::size_t n) {
        const std::string line = "Content-Disposition: form-data; name=a";
        return "--XyZ\r\n" + line + std::string(n - line.size(), ' ') + "\r\n\r\n1\r\n" + kClose;
    };
    // Parts of a disposition line and up to nine filler lines each, the
    // lines n bytes in all, every line within the other limits.
    const auto header_bytes = [](std::size_t n) {
        std::string body;
        std::size_t left = n;
        for (int i = 0; left > 0; ++i) {
            const std::string disposition =
                "Content-Disposition: form-data; name=p" + std::to_string(i);
            body += "--XyZ\r\n" + disposition + "\r\n";
            left -= disposition.size() + 2;
            for (int line = 0; line < 9 && left > 0; ++line) {
                std::size_t take = std::min<std::size_t>(left, 8000);
                if (left - take > 0 && left - take < 64)
                    take = left - 64; // room for the next part's first line
                body += "X-P:" + std::string(take - 6, ' ') + "\r\n";
                left -= take;
            }
            body += "\r\n1\r\n";
        }
        return body + kClose;
    };
    const Row rows[] = {
        {"parts", &VqMultipartLimits::max_parts, parts, VQ_ERROR_MULTIPART_TOO_MANY_PARTS},
        {"header lines", &VqMultipartLimits::max_header_lines, lines,
         VQ_ERROR_MULTIPART_TOO_MANY_HEADER_LINES},
        {"line bytes", &VqMultipartLimits::max_header_line_bytes, line_bytes,
         VQ_ERROR_MULTIPART_HEADER_LINE_TOO_LONG},
        {"header bytes", &VqMultipartLimits::max_header_bytes, header_bytes,
         VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE},
    };
    for (const Row &row : rows) {
        for (const bool defaults : {true, false}) {
            VqMultipartLimits limits = VQ_MULTIPART_LIMITS_DEFAULT;
            if (!defaults)
                limits.*row.limit = 100;
            const std::size_t cap = limits.*row.limit;
            for (const std::size_t n : {cap - 1, cap, cap + 1}) {
                SCOPED_TRACE(std::string(row.title) + (defaults ? " default " : " set ") +
                             std::to_string(n) + " of " + std::to_string(cap));
                const Outcome outcome =
                    parse(kType, row.body_reaching(n), defaults ? nullptr : &limits);
                EXPECT_EQ(outcome.result, n > cap ? row.result : VQ_OK);
            }
        }
    }
}

// Past the parts the first pass keeps in place, the second finds them again.
TEST(Multipart, ManyPartsKeepTheirOrderAndBytes)
{
    std::string body;
    std::vector<Part> expected;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "n" + std::to_string(i);
        const std::string value(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
        body += i % 3 == 0
                    ? "--XyZ\r\nContent-Disposition: form-data; name=" + name + "; filename=f" +
                          name + "\r\nContent-Type: t/" + name + "\r\n\r\n" + value + "\r\n"
                    : field(name, value);
        expected.push_back(
            {name, i % 3 == 0 ? std::optional<std::string>("f" + name) : std::nullopt,
             i % 3 == 0 ? std::optional<std::string>("t/" + name) : std::nullopt, value});
    }
    const Outcome outcome = parse(kType, body + kClose);
    ASSERT_EQ(outcome.result, VQ_OK);
    EXPECT_EQ(describe(outcome.parts), describe(expected));
}

TEST(Multipart, DefaultsAreNoLooserThanGo)
{
    EXPECT_LE(VQ_MULTIPART_LIMITS_DEFAULT.max_parts, 1000u);
    EXPECT_LE(VQ_MULTIPART_LIMITS_DEFAULT.max_parts * VQ_MULTIPART_LIMITS_DEFAULT.max_header_lines,
              10000u);
}

TEST(Multipart, FindGivesTheFirstPartOfAName)
{
    const ExactBody body(field("a", "1") + field("b", "2") + field("a", "3") + kClose);
    VqMultipart *raw = nullptr;
    ASSERT_EQ(vq_multipart_parse_bytes(kType, body.data.get(), body.size, nullptr, &raw), VQ_OK);
    const Parsed parsed(raw);
    const VqMultipartPart *a = vq_multipart_find(raw, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->data, a->length), "1");
    EXPECT_EQ(a, vq_multipart_get_part(raw, 0));
    EXPECT_EQ(vq_multipart_find(raw, "c"), nullptr);
    EXPECT_EQ(vq_multipart_find(raw, nullptr), nullptr);
}

TEST(Multipart, NullArguments)
{
    VqMultipart *raw = reinterpret_cast<VqMultipart *>(&raw);
    const std::string body = field("a", "1") + kClose;
    EXPECT_EQ(vq_multipart_parse_bytes(nullptr, body.data(), body.size(), nullptr, &raw),
              VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(vq_multipart_parse_bytes(kType, nullptr, 3, nullptr, &raw),
              VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vq_multipart_parse_bytes(kType, body.data(), body.size(), nullptr, nullptr),
              VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vq_multipart_parse_bytes(kType, nullptr, 0, nullptr, &raw),
              VQ_ERROR_MULTIPART_UNTERMINATED);
    EXPECT_EQ(vq_multipart_parse(nullptr, nullptr, &raw), VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vq_multipart_count(nullptr), 0u);
    EXPECT_EQ(vq_multipart_get_part(nullptr, 0), nullptr);
    EXPECT_EQ(vq_multipart_find(nullptr, "a"), nullptr);
    vq_multipart_free(nullptr);
}

// Through the core's reader: the body is read whole, NUL bytes included,
// and the parts point into it.
TEST(Multipart, ParsesTheBodyTheCoreRead)
{
    const std::string content = "\0\x01\r\n--XyZ-\xff"s;
    const std::string body =
        field("name", "Ren\xc3\xa9") +
        "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"b.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        content + "\r\n" + kClose;
    const std::string length = std::to_string(body.size());
    const velquarin_test::CgiInput input({"POST", kType, "", length.c_str()}, body);
    CgiRequest *request = nullptr;
    ASSERT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
    VqMultipart *raw = nullptr;
    ASSERT_EQ(vq_multipart_parse(request, nullptr, &raw), VQ_OK);
    ASSERT_EQ(vq_multipart_count(raw), 2u);
    const VqMultipartPart *up = vq_multipart_find(raw, "up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(std::string(up->data, up->length), content);
    EXPECT_STREQ(up->filename, "b.bin");
    EXPECT_STREQ(up->content_type, "application/octet-stream");
    EXPECT_GE(up->data, cgi_request_get_data(request));
    EXPECT_LE(up->data + up->length,
              cgi_request_get_data(request) + cgi_request_get_data_length(request));
    vq_multipart_free(raw);
    cgi_request_free(request);
}

TEST(Multipart, AGetRequestHasNoParts)
{
    const velquarin_test::CgiInput input({"GET", kType, "a=1", nullptr}, "");
    CgiRequest *request = nullptr;
    ASSERT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
    VqMultipart *raw = nullptr;
    EXPECT_EQ(vq_multipart_parse(request, nullptr, &raw), VQ_ERROR_MULTIPART_UNTERMINATED);
    EXPECT_EQ(raw, nullptr);
    cgi_request_free(request);
}

} // namespace
