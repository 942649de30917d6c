// SPDX-License-Identifier: ISC
// The text fields of a multipart form reached as the urlencoded ones are:
// the same bytes sent either way give the same fields, values and
// statuses (vq_form_parse of their %-encoding is the model), file parts
// stay out, and the form's own limits refuse the whole form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/cgi_input.h"
#include "velquarin-web.h"

namespace {

using namespace std::string_literals;

// Deleter for unique_ptr, which calls it for a non-null pointer only, so an owner built from a
// refused form's null pointer frees nothing.
struct FormFree {
    void operator()(VqForm *form) const { vq_form_free(form); }
};
using FormOwner = std::unique_ptr<VqForm, FormFree>;
struct MultipartFree {
    void operator()(VqMultipart *m) const { vq_multipart_free(m); }
};
using MultipartOwner = std::unique_ptr<VqMultipart, MultipartFree>;

struct Field {
    std::string key; // "(null)" for a refused side
    std::string value;
    VqFormFieldStatus status;
    bool operator==(const Field &other) const
    {
        return key == other.key && value == other.value && status == other.status;
    }
};

// Copies each field out in form order, duplicates included. The result holds no pointer into the
// form, so callers may free the form as soon as this returns.
std::vector<Field> fields_of(const VqForm *form)
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < vq_form_count(form); ++i) {
        const VqFormField *f = vq_form_field(form, i);
        // The strings are built from pointer and length, so the three bytes a, NUL, b stay three;
        // a null pointer is tested first because std::string may not be built from one.
        fields.push_back({f->key ? std::string(f->key, f->key_length) : "(null)",
                          f->value ? std::string(f->value, f->value_length) : "(null)", f->status});
    }
    return fields;
}

// Flattens the fields into one string, so that a failed comparison prints both lists whole. The
// status appears as its number, and order and repeats count in the comparison.
std::string describe(const std::vector<Field> &fields)
{
    std::string text;
    for (const Field &f : fields)
        text += "[" + f.key + "=" + f.value + " " + std::to_string(f.status) + "]";
    return text;
}

// Encodes every byte, letters too, so that no '&', '=', '+' or '%' in a name or content can act as
// urlencoded syntax.
std::string percent_encoded(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index outside digits. Byte 0xC3
        // gives 12 and 3, hence "%C3".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// (name, filename or empty for a text field, content)
struct PartText {
    std::string name;
    std::string filename;
    std::string content;
};

// Writes the parts with the fixed boundary XyZ, which has to match the content type the callers
// pass to the parse. Names go in unescaped, so a test name must hold no quote or line break.
std::string multipart_body(const std::vector<PartText> &parts)
{
    std::string body;
    for (const PartText &p : parts) {
        body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        // The filename parameter is what makes a file part; an empty one is left out altogether,
        // so it means a text field here.
        if (!p.filename.empty())
            body += "; filename=\"" + p.filename + "\"\r\nContent-Type: application/octet-stream";
        // The empty line ends the part's headers. The CRLF after the content belongs to the next
        // delimiter and is not part of the value.
        body += "\r\n\r\n" + p.content + "\r\n";
    }
    return body + "--XyZ--\r\n";
}

using FormCall = VqResult (*)(const VqMultipart *, const VqFormLimits *, VqForm **);
using ParseCall = VqResult (*)(const CgiRequest *, const VqFormLimits *, VqForm **);

// The fields vq_multipart_form (or _lossy) gives for parts.
std::vector<Field> multipart_fields(const std::vector<PartText> &parts, FormCall call)
{
    const std::string body = multipart_body(parts);
    VqMultipart *raw = nullptr;
    // EXPECT and not ASSERT, since ASSERT_EQ returns without a value and this function has to
    // return one.
    EXPECT_EQ(vq_multipart_parse_bytes("multipart/form-data; boundary=XyZ", body.data(),
                                       body.size(), nullptr, &raw),
              VQ_OK);
    const MultipartOwner multipart(raw);
    VqForm *form = nullptr;
    EXPECT_EQ(call(raw, nullptr, &form), VQ_OK);
    // Declared last, so the form is freed first, then the multipart, then the body; the fields
    // returned are copies already.
    const FormOwner owner(form);
    return fields_of(form);
}

// The fields the urlencoded parse gives for the same text fields, every
// byte %-encoded: the model.
std::vector<Field> urlencoded_fields(const std::vector<PartText> &parts, ParseCall call)
{
    std::string body;
    for (const PartText &p : parts) {
        // File parts are skipped here because the multipart form leaves them out as well.
        if (!p.filename.empty())
            continue;
        // The '&' depends on the body being empty, not on the index: when the first part is a
        // file, the first text field still gets no leading '&'. Empty content leaves "name=" with
        // nothing after it.
        body +=
            (body.empty() ? "" : "&") + percent_encoded(p.name) + "=" + percent_encoded(p.content);
    }
    const std::string length = std::to_string(body.size());
    // cgi_request_read is given only an out pointer, so the request has to be set up by this
    // object first. The length string is a named local because its c_str() is handed over here.
    const velquarin_test::CgiInput input(
        {"POST", "application/x-www-form-urlencoded", "", length.c_str()}, body);
    CgiRequest *request = nullptr;
    EXPECT_EQ(cgi_request_read(&request), CGI_REQUEST_OK);
    VqForm *form = nullptr;
    EXPECT_EQ(call(request, nullptr, &form), VQ_OK);
    std::vector<Field> fields = fields_of(form);
    vq_form_free(form);
    cgi_request_free(request);
    return fields;
}

TEST(MultipartForm, TextFieldsAreTheUrlencodedFields)
{
    // Literals are split after a hex escape where a hex digit follows, or "\xa9e" would be read as
    // one escape. The s suffix keeps embedded NULs. The third form mixes a stray 0xFF, a NUL, a
    // broken key, an overlong '/', a surrogate and a repeated key; the last one ends in a sequence
    // cut after two of its three bytes.
    const std::vector<std::vector<PartText>> forms = {
        {{"title", "",
          "Ren\xc3\xa9"
          "e"},
         {"note", "", "two\r\nlines & = +"}},
        {{"first", "photo.bin", "\xff\xfe\0binary"s},
         {"title", "", "only this"},
         {"second", "", ""}},
        {{"bad", "",
          "a\xff"
          "b"},
         {"nul", "", "a\0b"s},
         {"\xc3\x28", "", "key refused"},
         {"overlong", "", "\xc0\xaf"},
         {"surrogate", "", "\xed\xa0\x80"},
         {"dup", "", "1"},
         {"dup", "", "2"}},
        {{"emoji \xf0\x9f\x98\x80", "", "\xe6\x97\xa5\xe6\x9c\xac"}, {"cut", "", "\xe2\x82"}},
    };
    for (const auto &parts : forms) {
        SCOPED_TRACE(multipart_body(parts));
        EXPECT_EQ(describe(multipart_fields(parts, vq_multipart_form)),
                  describe(urlencoded_fields(parts, vq_form_parse)));
        EXPECT_EQ(describe(multipart_fields(parts, vq_multipart_form_lossy)),
                  describe(urlencoded_fields(parts, vq_form_parse_lossy)));
    }
}

TEST(MultipartForm, LookupsAsForUrlencodedFormsFilesStayParts)
{
    const std::string body = multipart_body({{"title", "",
                                              "Ren\xc3\xa9"
                                              "e"},
                                             {"upload", "a.bin", "\0\1\2"s},
                                             {"title", "", "second"}});
    VqMultipart *raw = nullptr;
    ASSERT_EQ(vq_multipart_parse_bytes("multipart/form-data; boundary=XyZ", body.data(),
                                       body.size(), nullptr, &raw),
              VQ_OK);
    const MultipartOwner multipart(raw);
    VqForm *form = nullptr;
    ASSERT_EQ(vq_multipart_form(raw, nullptr, &form), VQ_OK);
    const FormOwner owner(form);
    EXPECT_EQ(vq_form_count(form), 2u);
    // Of the two title fields the lookup gives the first, not "second".
    EXPECT_STREQ(vq_form_get(form, "title"), "Ren\xc3\xa9"
                                             "e");
    EXPECT_EQ(vq_form_get(form, "upload"), nullptr);
    const VqMultipartPart *file = vq_multipart_find(raw, "upload");
    ASSERT_NE(file, nullptr);
    // Three bytes although the first is NUL: the length is counted, not found by a terminator.
    EXPECT_EQ(file->length, 3u);
    // The value is the form's copy, not a view of the body.
    EXPECT_NE(vq_form_get(form, "title"), vq_multipart_find(raw, "title")->data);
}

TEST(MultipartForm, FormLimitsRefuseTheWholeForm)
{
    struct Row {
        const char *title;
        // A pointer to member lets one loop lower a different limit for each row while the other
        // limits keep their defaults.
        std::size_t VqFormLimits::*limit;
        VqResult result;
    };
    const Row rows[] = {
        {"fields", &VqFormLimits::max_fields, VQ_ERROR_FORM_TOO_MANY_FIELDS},
        {"key length", &VqFormLimits::max_key_length, VQ_ERROR_FORM_KEY_TOO_LONG},
        {"value length", &VqFormLimits::max_value_length, VQ_ERROR_FORM_VALUE_TOO_LONG},
    };
    for (const Row &row : rows) {
        // One below, equal to and one above the five that every row measures, so cap 5 shows that
        // a limit is inclusive.
        for (const std::size_t cap : {4u, 5u, 6u}) {
            SCOPED_TRACE(std::string(row.title) + " at cap " + std::to_string(cap));
            // Five text fields, keys and values of five bytes, and a file
            // part that no form limit counts.
            const std::string body =
                multipart_body({{"k0000", "", "v0000"},
                                {"k0001", "", "v0001"},
                                {"k0002", "", "v0002"},
                                {"k0003", "", "v0003"},
                                {"k0004", "", "v0004"},
                                {"file-name-longer-than-any-cap", "f", std::string(64, 'x')}});
            VqMultipart *raw = nullptr;
            ASSERT_EQ(vq_multipart_parse_bytes("multipart/form-data; boundary=XyZ", body.data(),
                                               body.size(), nullptr, &raw),
                      VQ_OK);
            const MultipartOwner multipart(raw);
            VqFormLimits limits = VQ_FORM_LIMITS_DEFAULTS;
            limits.*row.limit = cap;
            // Starts as a non-null dummy, so that a null afterwards proves the refused call wrote
            // it.
            VqForm *form = reinterpret_cast<VqForm *>(&form);
            const VqResult result = vq_multipart_form(raw, &limits, &form);
            const FormOwner owner(form);
            EXPECT_EQ(result, cap < 5 ? row.result : VQ_OK);
            EXPECT_EQ(form == nullptr, cap < 5);
        }
    }
}

TEST(MultipartForm, NullArguments)
{
    // The same dummy start: the output is set to null even when the multipart argument is null.
    // The last call passes a null output too and must still return the error.
    VqForm *form = reinterpret_cast<VqForm *>(&form);
    EXPECT_EQ(vq_multipart_form(nullptr, nullptr, &form), VQ_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(vq_multipart_form_lossy(nullptr, nullptr, nullptr), VQ_ERROR_INVALID_ARGUMENT);
}

} // namespace
