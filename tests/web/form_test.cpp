// SPDX-License-Identifier: ISC
// UTF-8 form text: vq_form_parse and vq_form_parse_lossy on records as the
// core's read leaves them, against tables, the independent model and the
// core's own parse; lookups; the request-wide limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/cgi_input.h"
#include "support/escape_bytes.h"
#include "support/fixed_random.h"
#include "support/utf8_form_model.h"
#include "velquarin-web.h"

namespace {

using velquarin_test::escape_bytes;
using velquarin_test::model_form;
using velquarin_test::ModelField;
using velquarin_test::ModelSide;

struct RequestDeleter {
    void operator()(CgiRequest *r) const { cgi_request_free(r); }
};
using Request = std::unique_ptr<CgiRequest, RequestDeleter>;

struct FormDeleter {
    void operator()(VqForm *f) const { vq_form_free(f); }
};
using Form = std::unique_ptr<VqForm, FormDeleter>;

// A record as the read operations leave it: a GET with a query string, or
// a POST whose body may hold any byte, in blocks of their exact size.
Request make_request(const std::string &query, const std::string &body = {})
{
    auto *request = g_new0(CgiRequest, 1);
    request->method = body.empty() ? CGI_REQUEST_METHOD_GET : CGI_REQUEST_METHOD_POST;
    request->content_type_str = g_strdup("");
    request->query_str = g_strdup(query.c_str());
    request->data_length = body.size();
    request->data = static_cast<char *>(g_malloc0(body.size() + 1));
    std::memcpy(request->data, body.data(), body.size());
    return Request(request);
}

enum class Mode { strict, lossy };

Form parse(const CgiRequest *request, Mode mode, const VqFormLimits *limits = nullptr)
{
    VqForm *form = reinterpret_cast<VqForm *>(&form); // overwritten on every path
    const VqResult result = mode == Mode::strict ? vq_form_parse(request, limits, &form)
                                                 : vq_form_parse_lossy(request, limits, &form);
    EXPECT_EQ(result, VQ_OK);
    return Form(result == VQ_OK ? form : nullptr);
}

using Text = std::optional<std::string>;

// A field as a test expects it.
struct Field {
    Text key;
    Text value;
    VqFormFieldStatus status = VQ_FORM_FIELD_OK;

    bool operator==(const Field &) const = default;
};

std::string describe(const Text &text)
{
    return text ? '"' + escape_bytes(*text) + '"' : std::string("NULL");
}

void PrintTo(const Field &f, std::ostream *out)
{
    *out << '(' << describe(f.key) << ", " << describe(f.value) << ", " << f.status << ')';
}

Text text_of(const char *text, std::size_t length)
{
    return text != nullptr ? Text(std::string(text, length)) : std::nullopt;
}

std::vector<Field> fields_of(const VqForm *form)
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < vq_form_count(form); ++i) {
        const VqFormField *field = vq_form_field(form, i);
        // The lengths are the C strings' own: nothing is cut or hidden.
        if (field->key != nullptr)
            EXPECT_EQ(std::strlen(field->key), field->key_length);
        else
            EXPECT_EQ(field->key_length, 0u);
        if (field->value != nullptr)
            EXPECT_EQ(std::strlen(field->value), field->value_length);
        else
            EXPECT_EQ(field->value_length, 0u);
        fields.push_back({text_of(field->key, field->key_length),
                          text_of(field->value, field->value_length), field->status});
    }
    return fields;
}

std::vector<Field> expected_of(const std::vector<ModelField> &model)
{
    std::vector<Field> fields;
    for (const ModelField &m : model)
        fields.push_back({m.key.text, m.value.text, m.status});
    return fields;
}

// One source: a GET's query string, or a POST's body beside one.
struct Row {
    std::string query;
    std::string body = {};
    std::vector<Field> strict;
    std::optional<std::vector<Field>> lossy = std::nullopt; // none: as strict
};

const VqFormFieldStatus kOk = VQ_FORM_FIELD_OK;
const VqFormFieldStatus kReplaced = VQ_FORM_FIELD_REPLACED;
const VqFormFieldStatus kBadEscape = VQ_FORM_FIELD_BAD_ESCAPE;
const VqFormFieldStatus kNotUtf8 = VQ_FORM_FIELD_NOT_UTF8;
const VqFormFieldStatus kNul = VQ_FORM_FIELD_NUL;
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Form, Table)
{
    const Row rows[] = {
        // The core's splitting, kept.
        {"a=1&b=2&a=3", "", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
        {"q=red+apples&tag=two%20words", "", {{"q", "red apples"}, {"tag", "two words"}}},
        {"a=1&&b=2&", "", {{"a", "1"}, {"b", "2"}}},
        {"&a=1", "", {{"a", "1"}}},
        {"flag&x=1", "", {{"x", "1"}}},
        {"a=1;b=2", "", {{"a", "1;b=2"}}},
        {"a=%26%3D&b%3Dc=d", "", {{"a", "&="}, {"b=c", "d"}}},
        {"=v&k=&k=a=b", "", {{"", "v"}, {"k", ""}, {"k", "a=b"}}},
        {"%2B=%2b+", "", {{"+", "+ "}}},
        {"", "", {}},
        {"noequals", "", {}},
        // Every escape, and the UTF-8 text browsers send.
        {"name=Ren%C3%A9e",
         "",
         {{"name", "Ren\xC3\xA9"
                   "e"}}},
        {"%C3%A9t%C3%A9=%E2%82%AC%F0%9F%98%80",
         "",
         {{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x98\x80"}}},
        {"k=%7f%7F%c3%A9", "", {{"k", "\x7f\x7f\xC3\xA9"}}},
        // The edges of the code space and of the surrogates.
        {"a=%C2%80&b=%DF%BF&c=%E0%A0%80&d=%ED%9F%BF&e=%EE%80%80&f=%EF%BF%BF&g=%F0%90%80%80&h=%F4%"
         "8F%BF%BF",
         "",
         {{"a", "\xC2\x80"},
          {"b", "\xDF\xBF"},
          {"c", "\xE0\xA0\x80"},
          {"d", "\xED\x9F\xBF"},
          {"e", "\xEE\x80\x80"},
          {"f", "\xEF\xBF\xBF"},
          {"g", "\xF0\x90\x80\x80"},
          {"h", "\xF4\x8F\xBF\xBF"}}},
        // A byte-order mark is text, as in the WHATWG decoder without BOM.
        {"k=%EF%BB%BFx", "", {{"k", "\xEF\xBB\xBFx"}}},
        // A U+FFFD sent is text too, not a replacement.
        {"k=%EF%BF%BD", "", {{"k", kFffd}}},
        // Overlong forms: one U+FFFD per byte, none of them starts a
        // sequence that could continue.
        {"k=%C0%AF", "", {{"k", std::nullopt, kNotUtf8}}, {{{"k", kFffd + kFffd, kReplaced}}}},
        {"k=%C1%BF", "", {{"k", std::nullopt, kNotUtf8}}, {{{"k", kFffd + kFffd, kReplaced}}}},
        {"k=%E0%80%AF",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd, kReplaced}}}},
        {"k=%F0%8F%BF%BF",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd + kFffd, kReplaced}}}},
        // Surrogates, and what lies above U+10FFFF.
        {"k=%ED%A0%80x",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd + "x", kReplaced}}}},
        {"k=%ED%BF%BF",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd, kReplaced}}}},
        {"k=%F4%90%80%80",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd + kFffd, kReplaced}}}},
        {"k=%F5%80%80%80&l=%FF",
         "",
         {{"k", std::nullopt, kNotUtf8}, {"l", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + kFffd + kFffd + kFffd, kReplaced}, {"l", kFffd, kReplaced}}}},
        // Broken sequences: a truncated one is one maximal subpart, one
        // U+FFFD, and the byte that broke it starts again.
        {"k=%E2%82&l=%F0%9F%98x&m=%80%BF",
         "",
         {{"k", std::nullopt, kNotUtf8},
          {"l", std::nullopt, kNotUtf8},
          {"m", std::nullopt, kNotUtf8}},
         {{{"k", kFffd, kReplaced},
           {"l", kFffd + "x", kReplaced},
           {"m", kFffd + kFffd, kReplaced}}}},
        {"k=%E2%82%C3%A9",
         "",
         {{"k", std::nullopt, kNotUtf8}},
         {{{"k", kFffd + "\xC3\xA9", kReplaced}}}},
        // NUL is refused, not cut: the text after it is not lost silently.
        {"k=a%00b&%00=v",
         "",
         {{"k", std::nullopt, kNul}, {std::nullopt, "v", kNul}},
         {{{"k", "a" + kFffd + "b", kReplaced}, {kFffd, "v", kReplaced}}}},
        // Bad escapes: refused by the strict parse, as the core and Go do;
        // kept by the lossy one, as browsers do.
        {"k=%zz&l=%4&m=100%&n=%&o=%%41&p=%4g",
         "",
         {{"k", std::nullopt, kBadEscape},
          {"l", std::nullopt, kBadEscape},
          {"m", std::nullopt, kBadEscape},
          {"n", std::nullopt, kBadEscape},
          {"o", std::nullopt, kBadEscape},
          {"p", std::nullopt, kBadEscape}},
         {{{"k", "%zz"}, {"l", "%4"}, {"m", "100%"}, {"n", "%"}, {"o", "%A"}, {"p", "%4g"}}}},
        // The key's fault is named before the value's; a good side stays.
        {"%zz=%FF&%FF=%zz&%FF=ok&ok=%00",
         "",
         {{std::nullopt, std::nullopt, kBadEscape},
          {std::nullopt, std::nullopt, kNotUtf8},
          {std::nullopt, "ok", kNotUtf8},
          {"ok", std::nullopt, kNul}},
         {{{"%zz", kFffd, kReplaced},
           {kFffd, "%zz", kReplaced},
           {kFffd, "ok", kReplaced},
           {"ok", kFffd, kReplaced}}}},
        // The body: raw bytes from 0x80 are the same bytes as their escapes.
        {"y=2", "x=1", {{"x", "1"}}},
        {"y=2",
         "name=Ren\xC3\xA9"
         "e&bad=\xC3(",
         {{"name", "Ren\xC3\xA9"
                   "e"},
          {"bad", std::nullopt, kNotUtf8}},
         {{{"name", "Ren\xC3\xA9"
                    "e"},
           {"bad", kFffd + "(", kReplaced}}}},
        // The body ends at its first NUL byte, as the core reads it.
        {"", std::string("a=1\0b=2", 7), {{"a", "1"}}},
        {"y=2", std::string("\0a=1", 4), {}},
        // Keys and values on either side of a block's length.
        {"",
         "k=abcdefghij+l%21&k=abcdefghij+lm%C3%A9&bad=ab%4&z=abcdefghijklmn%FFo&e=x%41+",
         {{"k", "abcdefghij l!"},
          {"k", "abcdefghij lm\xC3\xA9"},
          {"bad", std::nullopt, kBadEscape},
          {"z", std::nullopt, kNotUtf8},
          {"e", "xA "}},
         {{{"k", "abcdefghij l!"},
           {"k", "abcdefghij lm\xC3\xA9"},
           {"bad", "ab%4"},
           {"z", "abcdefghijklmn" + kFffd + "o", kReplaced},
           {"e", "xA "}}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("query \"" + escape_bytes(row.query) + "\" body \"" + escape_bytes(row.body) +
                     '"');
        const Request request = make_request(row.query, row.body);
        const Form strict = parse(request.get(), Mode::strict);
        EXPECT_EQ(fields_of(strict.get()), row.strict);
        const Form lossy = parse(request.get(), Mode::lossy);
        const std::vector<Field> &want = row.lossy ? *row.lossy : row.strict;
        EXPECT_EQ(fields_of(lossy.get()), want);
        // The record is read, never changed.
        EXPECT_EQ(request->parsed_data, nullptr);
        EXPECT_EQ(std::string(request->data, static_cast<std::size_t>(request->data_length)),
                  row.body);
        EXPECT_EQ(request->query_str, row.query);
    }
}

constexpr VqFormLimits kUnlimited = {SIZE_MAX, SIZE_MAX, SIZE_MAX};

// Both parses against the independent model for one source, field by
// field, so that a mismatch names the segment it came from.
void expect_as_model(const std::string &source)
{
    const Request request = make_request("", source);
    const std::string text = source.substr(0, source.find('\0'));
    const std::vector<velquarin_test::FormSegment> segments = velquarin_test::form_segments(text);
    for (const Mode mode : {Mode::strict, Mode::lossy}) {
        const Form form = parse(request.get(), mode, &kUnlimited);
        const std::vector<Field> got = fields_of(form.get());
        const std::vector<Field> want = expected_of(model_form(text, mode == Mode::lossy));
        ASSERT_EQ(got.size(), want.size()) << '"' << escape_bytes(source) << '"';
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], want[i])
                << (mode == Mode::lossy ? "lossy" : "strict") << ", field " << i << ": \""
                << escape_bytes(segments[i].key) << '=' << escape_bytes(segments[i].value) << '"';
        }
    }
}

std::string escaped(unsigned byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {'%', kHex[byte >> 4], kHex[byte & 0xF]};
}

// Every pair of escaped bytes, and every lead byte from 0xE0 with every
// second byte (where Table 3-7's ranges differ) and third and fourth
// bytes at both edges of the continuation range and just past them.
TEST(Form, EveryByteAtTheStartOfASequenceAsTheModelHasIt)
{
    for (unsigned first = 0; first < 256; ++first) {
        std::string source;
        for (unsigned second = 0; second < 256; ++second)
            source += "k=" + escaped(first) + escaped(second) + "&";
        expect_as_model(source);
    }
    for (unsigned lead = 0xE0; lead < 0x100; ++lead) {
        std::string source;
        for (unsigned second = 0; second < 256; ++second)
            for (const unsigned third : {0x7Fu, 0x80u, 0xBFu, 0xC0u})
                for (const unsigned fourth : {0x7Fu, 0xBFu, 0xC0u}) {
                    source += escaped(lead) + escaped(second) + escaped(third) + escaped(fourth) +
                              "=" + escaped(lead) + escaped(second) + escaped(third) + "&";
                }
        expect_as_model(source);
    }
}

// Random sources from the bytes that matter, at lengths around a block's,
// raw and escaped: the same fields as the model, strict and lossy.
TEST(Form, RandomSourcesAsTheModelHasThem)
{
    const std::vector<std::string> pieces = {"a",         "b",
                                             "&",         "=",
                                             "+",         "%",
                                             "%4",        "%41",
                                             "%zz",       "%00",
                                             "%C3",       "%A9",
                                             "%E2",       "%82",
                                             "%AC",       "%F0",
                                             "%9F",       "%ED",
                                             "%A0",       "%80",
                                             "%BF",       "%FF",
                                             "\xC3",      "\xA9",
                                             "\xE2",      "\x82",
                                             "\xAC",      "\xF0",
                                             "\x9F",      "\xED",
                                             "\x80",      "\xFF",
                                             "%2B",       "%26",
                                             "%3D",       "%20",
                                             "; ",        "abcdefghijklmnop",
                                             "%E2%82%AC", "\xF0\x9F\x98\x80"};
    velquarin_test::FixedRandom random;
    for (int round = 0; round < 4000; ++round) {
        std::string source;
        const std::uint32_t count = random.next(24);
        for (std::uint32_t i = 0; i < count; ++i)
            source += pieces[random.next(static_cast<std::uint32_t>(pieces.size()))];
        expect_as_model(source);
    }
}

bool has_upper_half_byte(const Text &text)
{
    return text && std::any_of(text->begin(), text->end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The strict parse is the core's wherever the core decodes: the same fields
// in the same order, the same keys and values. Where the core stores NULL,
// for a bad escape or one above %7F, a side is refused too, unless it is
// UTF-8 text that only the escapes above %7F kept from the core.
TEST(Form, AgreesWithTheCoreWhereItDecodes)
{
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             "&",
                                             "=",
                                             "+",
                                             "%",
                                             "%4",
                                             "%41",
                                             "%7e",
                                             "%zz",
                                             "%2B",
                                             "%26",
                                             "%3D",
                                             ";",
                                             "~",
                                             "%1f",
                                             "%C3",
                                             "%A9",
                                             "abcdefghijklmnopq"};
    velquarin_test::FixedRandom random;
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        const std::uint32_t count = random.next(30);
        for (std::uint32_t i = 0; i < count; ++i)
            source += pieces[random.next(static_cast<std::uint32_t>(pieces.size()))];
        SCOPED_TRACE(source);
        const Request request = make_request(source);
        ASSERT_EQ(cgi_request_parse(request.get()), CGI_REQUEST_OK);
        const Form form = parse(request.get(), Mode::strict);
        const std::vector<Field> ours = fields_of(form.get());
        ASSERT_EQ(ours.size(), g_list_length(request->parsed_data));
        std::size_t i = 0;
        for (GList *link = request->parsed_data; link != nullptr; link = link->next, ++i) {
            const auto *pair = static_cast<const CgiRequestPair *>(link->data);
            const std::pair<const char *, const Text &> sides[] = {{pair->key, ours[i].key},
                                                                   {pair->value, ours[i].value}};
            for (const auto &[core, mine] : sides) {
                if (core != nullptr)
                    EXPECT_EQ(mine, Text(core));
                else
                    EXPECT_TRUE(!mine || has_upper_half_byte(mine)) << describe(mine);
            }
            EXPECT_EQ(ours[i].status == kOk, ours[i].key && ours[i].value);
        }
    }
}

TEST(Form, LooksUpTheFirstFieldWithTheKey)
{
    const Request request = make_request("a=1&b=2&a=3&%FF=x&c=%FF&c=4&=empty&A=5");
    const Form form = parse(request.get(), Mode::strict);
    ASSERT_EQ(vq_form_count(form.get()), 8u);
    EXPECT_STREQ(vq_form_get(form.get(), "a"), "1");
    EXPECT_STREQ(vq_form_get(form.get(), "b"), "2");
    EXPECT_STREQ(vq_form_get(form.get(), "A"), "5"); // case-sensitive
    EXPECT_STREQ(vq_form_get(form.get(), ""), "empty");
    EXPECT_EQ(vq_form_find(form.get(), "a"), vq_form_field(form.get(), 0));
    // The first "c" answers, though its value was refused: the caller
    // learns why rather than getting the second one.
    EXPECT_EQ(vq_form_get(form.get(), "c"), nullptr);
    const VqFormField *c = vq_form_find(form.get(), "c");
    ASSERT_EQ(c, vq_form_field(form.get(), 4));
    EXPECT_EQ(c->status, kNotUtf8);
    // A refused key matches nothing, not even NULL.
    EXPECT_EQ(vq_form_find(form.get(), nullptr), nullptr);
    EXPECT_EQ(vq_form_get(form.get(), nullptr), nullptr);
    EXPECT_EQ(vq_form_find(form.get(), "\xFF"), nullptr);
    EXPECT_EQ(vq_form_find(form.get(), "absent"), nullptr);
    EXPECT_EQ(vq_form_find(form.get(), "a="), nullptr);
    EXPECT_EQ(vq_form_field(form.get(), 8), nullptr);
    EXPECT_EQ(vq_form_field(form.get(), SIZE_MAX), nullptr);
}

TEST(Form, NullArguments)
{
    EXPECT_EQ(vq_form_count(nullptr), 0u);
    EXPECT_EQ(vq_form_field(nullptr, 0), nullptr);
    EXPECT_EQ(vq_form_find(nullptr, "a"), nullptr);
    EXPECT_EQ(vq_form_get(nullptr, "a"), nullptr);
    vq_form_free(nullptr);

    const Request request = make_request("a=1");
    for (auto call : {vq_form_parse, vq_form_parse_lossy}) {
        VqForm *form = reinterpret_cast<VqForm *>(&form);
        EXPECT_EQ(call(nullptr, nullptr, &form), VQ_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(form, nullptr);
        EXPECT_EQ(call(request.get(), nullptr, nullptr), VQ_ERROR_INVALID_ARGUMENT);
    }
}

// A record without the source it names gives an empty form, as the core's
// parse finds no pair there.
TEST(Form, RecordsWithoutASource)
{
    CgiRequest no_query = {};
    CgiRequest no_body = {};
    no_body.data_length = 3;
    for (const CgiRequest *request : {&no_query, &no_body}) {
        const Form form = parse(request, Mode::strict);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(vq_form_count(form.get()), 0u);
    }
}

// Through the core's read: a POST body on stdin, then a GET.
TEST(Form, ParsesWhatTheCoreRead)
{
    const std::string body = "note=Ren\xC3\xA9"
                             "e&city=S%C3%A3o+Paulo&bad=%C3";
    const std::string length = std::to_string(body.size());
    {
        const velquarin_test::CgiInput input(
            {"POST", "application/x-www-form-urlencoded", "ignored=1", length.c_str()}, body);
        CgiRequest *read = nullptr;
        ASSERT_EQ(cgi_request_read(&read), CGI_REQUEST_OK);
        const Request request(read);
        const Form form = parse(request.get(), Mode::strict);
        EXPECT_EQ(fields_of(form.get()), (std::vector<Field>{{"note", "Ren\xC3\xA9"
                                                                      "e"},
                                                             {"city", "S\xC3\xA3o Paulo"},
                                                             {"bad", std::nullopt, kNotUtf8}}));
    }
    const velquarin_test::CgiInput input({"GET", nullptr, "q=%E6%97%A5%E6%9C%AC", nullptr}, "");
    CgiRequest *read = nullptr;
    ASSERT_EQ(cgi_request_read(&read), CGI_REQUEST_OK);
    const Request request(read);
    const Form form = parse(request.get(), Mode::strict);
    EXPECT_STREQ(vq_form_get(form.get(), "q"), "\xE6\x97\xA5\xE6\x9C\xAC");
}

// ---- Limits --------------------------------------------------------------------

VqResult parse_result(const std::string &source, const VqFormLimits &limits, Mode mode)
{
    const Request request = make_request("", source);
    VqForm *form = reinterpret_cast<VqForm *>(&form);
    const VqResult result = mode == Mode::strict
                                ? vq_form_parse(request.get(), &limits, &form)
                                : vq_form_parse_lossy(request.get(), &limits, &form);
    EXPECT_EQ(form == nullptr, result != VQ_OK);
    vq_form_free(form);
    return result;
}

std::string fields(std::size_t count)
{
    std::string source;
    for (std::size_t i = 0; i < count; ++i)
        source += "k" + std::to_string(i) + "=v&";
    return source;
}

TEST(FormLimits, EachLimitAtCapMinusOneCapAndCapPlusOne)
{
    constexpr std::size_t kCap = 20;
    struct Case {
        const char *name;
        VqFormLimits limits;
        std::string (*source)(std::size_t length);
        VqResult over;
    };
    const Case cases[] = {
        {"fields", {kCap, 100, 100}, fields, VQ_ERROR_FORM_TOO_MANY_FIELDS},
        // Segments without '=' and empty ones are no fields.
        {"fields among segments that are none",
         {kCap, 100, 100},
         [](std::size_t n) { return "&flag&&" + fields(n) + "x&&"; },
         VQ_ERROR_FORM_TOO_MANY_FIELDS},
        {"a key",
         {100, kCap, 100},
         [](std::size_t n) { return "a=1&" + std::string(n, 'k') + "=v&b=2"; },
         VQ_ERROR_FORM_KEY_TOO_LONG},
        // An escape is one decoded byte, whatever it decodes to.
        {"an escaped key",
         {100, kCap, 100},
         [](std::size_t n) {
             std::string key;
             for (std::size_t i = 0; i < n; ++i)
                 key += i % 2 != 0 ? "%C3" : "+";
             return key + "=v";
         },
         VQ_ERROR_FORM_KEY_TOO_LONG},
        {"a value",
         {100, 100, kCap},
         [](std::size_t n) { return "k=" + std::string(n, 'v'); },
         VQ_ERROR_FORM_VALUE_TOO_LONG},
        // A bad escape is the three bytes it stays as under the lossy parse.
        {"a value with bad escapes",
         {100, 100, kCap},
         [](std::size_t n) {
             std::string value(n, 'x');
             for (std::size_t i = 0; i + 2 < n; i += 5)
                 value.replace(i, 2, "%z");
             return "k=" + value + "%41%42&l=1";
         },
         VQ_ERROR_FORM_VALUE_TOO_LONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Mode mode : {Mode::strict, Mode::lossy}) {
            // The last case adds two escaped bytes to its value.
            const std::size_t extra = c.over == VQ_ERROR_FORM_VALUE_TOO_LONG &&
                                              std::string(c.name).find("bad") != std::string::npos
                                          ? 2
                                          : 0;
            EXPECT_EQ(parse_result(c.source(kCap - 1 - extra), c.limits, mode), VQ_OK);
            EXPECT_EQ(parse_result(c.source(kCap - extra), c.limits, mode), VQ_OK);
            EXPECT_EQ(parse_result(c.source(kCap + 1 - extra), c.limits, mode), c.over);
        }
    }
}

TEST(FormLimits, TheFirstLimitExceededInTheTextIsTheResult)
{
    const VqFormLimits limits = {2, 3, 3};
    for (const Mode mode : {Mode::strict, Mode::lossy}) {
        EXPECT_EQ(parse_result("a=1&kkkk=1&b=vvvv", limits, mode), VQ_ERROR_FORM_KEY_TOO_LONG);
        EXPECT_EQ(parse_result("a=1&k=vvvv&bbbb=1", limits, mode), VQ_ERROR_FORM_VALUE_TOO_LONG);
        EXPECT_EQ(parse_result("a=1&b=2&kkkk=vvvv", limits, mode), VQ_ERROR_FORM_TOO_MANY_FIELDS);
        // A refused side still counts: the limits come before the decoding.
        EXPECT_EQ(parse_result("a=%FF%FF%FF%FF", limits, mode), VQ_ERROR_FORM_VALUE_TOO_LONG);
    }
}

TEST(FormLimits, ZeroIsALimit)
{
    EXPECT_EQ(parse_result("", {0, 0, 0}, Mode::strict), VQ_OK);
    EXPECT_EQ(parse_result("&flag&", {0, 0, 0}, Mode::strict), VQ_OK);
    EXPECT_EQ(parse_result("=", {0, 0, 0}, Mode::strict), VQ_ERROR_FORM_TOO_MANY_FIELDS);
    EXPECT_EQ(parse_result("=", {1, 0, 0}, Mode::strict), VQ_OK);
    EXPECT_EQ(parse_result("k=", {1, 0, 0}, Mode::strict), VQ_ERROR_FORM_KEY_TOO_LONG);
    EXPECT_EQ(parse_result("=v", {1, 0, 0}, Mode::strict), VQ_ERROR_FORM_VALUE_TOO_LONG);
}

TEST(FormLimits, NullMeansTheDefaults)
{
    const VqFormLimits defaults = VQ_FORM_LIMITS_DEFAULTS;
    EXPECT_EQ(defaults.max_fields, 1000u);
    EXPECT_EQ(defaults.max_key_length, 1024u);
    EXPECT_EQ(defaults.max_value_length, 4194304u);
    for (const std::size_t count : {999u, 1000u, 1001u}) {
        const Request request = make_request("", fields(count));
        VqForm *form = nullptr;
        EXPECT_EQ(vq_form_parse(request.get(), nullptr, &form),
                  count <= 1000 ? VQ_OK : VQ_ERROR_FORM_TOO_MANY_FIELDS);
        EXPECT_EQ(vq_form_count(form), count <= 1000 ? count : 0u);
        vq_form_free(form);
    }
    const std::string long_key(1025, 'k');
    const Request request = make_request("", long_key.substr(1) + "=1&" + long_key + "=2");
    VqForm *form = nullptr;
    EXPECT_EQ(vq_form_parse(request.get(), nullptr, &form), VQ_ERROR_FORM_KEY_TOO_LONG);
}

} // namespace
