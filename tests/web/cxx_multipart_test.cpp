// SPDX-License-Identifier: ISC
// velquarin.hpp's multipart wrappers against the C calls they wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <velquarin.hpp>

#include "support/cgi_input.h"

namespace {

using namespace std::string_literals;

// Three parts, two of them named "title", so lookups must choose between duplicates. The s suffix
// keeps the NUL in the file part; as a plain C string the body would end there.
const std::string kBody =
    "--B\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nRen\xc3\xa9\r\n"
    "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n\0\r\n\xff\r\n"
    "--B\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nsecond\r\n--B--\r\n"s;

velquarin::Request read_request(const char *content_type, const std::string &body)
{
    // Named rather than a temporary, because the pointer from c_str() must stay valid while the
    // input is set up and read.
    const std::string length = std::to_string(body.size());
    const velquarin_test::CgiInput input({"POST", content_type, "", length.c_str()}, body);
    return std::move(velquarin::Request::read().request);
}

TEST(CxxMultipart, ARangeOfPartsViewingTheBody)
{
    // The request has to outlive the parts, which point into its body.
    const velquarin::Request request = read_request("multipart/form-data; boundary=B", kBody);
    ASSERT_TRUE(request);
    const auto [result, form] = velquarin::parse_multipart(request);
    ASSERT_EQ(result, VQ_OK);
    ASSERT_EQ(form.size(), 3u);
    std::vector<std::string> names;
    for (const velquarin::Part part : form)
        names.emplace_back(part.name);
    EXPECT_EQ(names, (std::vector<std::string>{"title", "file", "title"}));

    // The file's four bytes are NUL, CR, LF and 0xff. The CRLF in the middle is data because no
    // boundary follows it.
    const velquarin::Part file = form[1];
    ASSERT_TRUE(file.filename);
    EXPECT_EQ(*file.filename, "a.bin");
    EXPECT_EQ(*file.content_type, "application/octet-stream");
    EXPECT_EQ(file.data, "\0\r\n\xff"s);
    // Both ends of the data lie inside the request's own buffer, which shows a view and not a
    // copy.
    EXPECT_GE(file.data.data(), request.data().data());
    EXPECT_LE(file.data.data() + file.data.size(), request.data().data() + request.data().size());
    EXPECT_FALSE(form[0].filename);
    EXPECT_FALSE(form[0].content_type);

    // Of the two parts with this name the first one wins. The match is on the whole name: a prefix
    // fails, and so does the name with a NUL added as a sixth byte.
    const auto title = form.find("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->data, "Ren\xc3\xa9");
    EXPECT_FALSE(form.find("tit"));
    EXPECT_FALSE(form.find("title\0"s));
    EXPECT_EQ(std::count_if(form.begin(), form.end(),
                            [](const velquarin::Part &p) { return p.name == "title"; }),
              2);
    EXPECT_EQ(form.end() - form.begin(), 3);
}

TEST(CxxMultipart, TextFieldsAsAForm)
{
    const velquarin::Request request = read_request("multipart/form-data; boundary=B", kBody);
    const auto [result, form] = velquarin::parse_multipart(request);
    ASSERT_EQ(result, VQ_OK);
    // The part with a filename is left out, so three parts give two fields, and a repeated key
    // again gives the first value.
    const velquarin::FormParse fields = form.form();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields.form.size(), 2u);
    EXPECT_EQ(fields.form.get("title"), std::optional<std::string_view>("Ren\xc3\xa9"));
    EXPECT_FALSE(fields.form.get("file"));
    // Two text fields against a limit of one are refused, not cut to the first.
    VqFormLimits one = VQ_FORM_LIMITS_DEFAULTS;
    one.max_fields = 1;
    EXPECT_EQ(form.form_lossy(&one).result, VQ_ERROR_FORM_TOO_MANY_FIELDS);
    EXPECT_EQ(velquarin::Multipart().form().result, VQ_ERROR_INVALID_ARGUMENT);
}

TEST(CxxMultipart, ARefusedParseHoldsNothing)
{
    // The last eight bytes are the LF, "--B--" and CRLF, so the body now ends in "second" and a
    // lone CR, without its closing boundary.
    const velquarin::Request request =
        read_request("multipart/form-data; boundary=B", kBody.substr(0, kBody.size() - 8));
    const auto parsed = velquarin::parse_multipart(request);
    EXPECT_EQ(parsed.result, VQ_ERROR_MULTIPART_UNTERMINATED);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(parsed.multipart);
    EXPECT_TRUE(parsed.multipart.empty());
    // Equal iterators let a range loop over a refused parse run zero times.
    EXPECT_EQ(parsed.multipart.begin(), parsed.multipart.end());
}

TEST(CxxMultipart, LimitsAndMoves)
{
    const velquarin::Request request = read_request("multipart/form-data; boundary=B", kBody);
    VqMultipartLimits limits = VQ_MULTIPART_LIMITS_DEFAULT;
    // One below the three parts of the body; the other limits keep their defaults.
    limits.max_parts = 2;
    EXPECT_EQ(velquarin::parse_multipart(request, limits).result,
              VQ_ERROR_MULTIPART_TOO_MANY_PARTS);
    auto parsed = velquarin::parse_multipart(request);
    velquarin::Multipart moved = std::move(parsed.multipart);
    EXPECT_FALSE(parsed.multipart);
    EXPECT_EQ(moved.size(), 3u);
    // The owner every record of the header has: release() hands the parse
    // over, reset() adopts another and releases what it held.
    VqMultipart *const released = moved.release();
    EXPECT_FALSE(moved);
    EXPECT_EQ(vq_multipart_count(released), 3u);
    moved.reset(released);
    EXPECT_EQ(moved.get(), released);
    // The new parse is made before reset() frees the old record, so both exist at once and their
    // addresses must differ. After this line the old pointer may be compared but not followed.
    moved.reset(velquarin::parse_multipart(request).multipart.release());
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_NE(moved.get(), released);
    moved = velquarin::Multipart();
    EXPECT_TRUE(moved.empty());
}

} // namespace
