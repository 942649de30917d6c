// SPDX-License-Identifier: ISC
// multipart/form-data against a model of the framing: parts the target
// writes itself must come back exactly, and any body the parser accepts
// must, written again by the target from the parts it gave, parse to the
// same parts. The first input byte picks the mode.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <velquarin-web.h>

#include "check.h"
#include "fuzz_target.h"

using namespace velquarin_fuzz;

namespace {

struct ModelPart {
    std::string name;
    bool has_filename = false;
    std::string filename;
    bool has_content_type = false;
    std::string content_type;
    std::string content;
};

// A quoted parameter value that reads back as text: the two characters a
// quoted string escapes, escaped.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string write_body(std::string_view boundary, const std::vector<ModelPart> &parts)
{
    std::string body = "preamble\r\n";
    for (const ModelPart &part : parts) {
        body += "--" + std::string(boundary) +
                "\r\nContent-Disposition: form-data; name=" + quoted(part.name);
        if (part.has_filename)
            body += "; filename=" + quoted(part.filename);
        body += "\r\n";
        if (part.has_content_type)
            body += "Content-Type: " + part.content_type + "\r\n";
        body += "\r\n" + part.content + "\r\n";
    }
    return body + "--" + std::string(boundary) + "--\r\nepilogue";
}

// What the model says ends a content early: the delimiter followed by a
// blank, CR, LF or "--" inside it, or the dash-boundary so at its start.
bool ends_early(std::string_view content, std::string_view boundary)
{
    const std::string probe = std::string(content) + "\r\n";
    const std::string dash = "--" + std::string(boundary);
    const auto special_after = [&](std::size_t at) {
        const std::string_view rest = std::string_view(probe).substr(at);
        return !rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' ||
                                 rest[0] == '\n' || rest.substr(0, 2) == "--");
    };
    if (probe.compare(0, dash.size(), dash) == 0 && special_after(dash.size()))
        return true;
    const std::string delimiter = "\r\n" + dash;
    for (std::size_t at = probe.find(delimiter); at != std::string::npos;
         at = probe.find(delimiter, at + 1))
        if (special_after(at + delimiter.size()))
            return true;
    return false;
}

std::vector<ModelPart> parts_of(const VqMultipart *multipart)
{
    std::vector<ModelPart> parts;
    for (std::size_t i = 0; i < vq_multipart_count(multipart); ++i) {
        const VqMultipartPart *p = vq_multipart_get_part(multipart, i);
        ModelPart part;
        part.name = p->name;
        part.has_filename = p->filename != nullptr;
        part.filename = p->filename != nullptr ? p->filename : "";
        part.has_content_type = p->content_type != nullptr;
        part.content_type = p->content_type != nullptr ? p->content_type : "";
        part.content.assign(p->data, p->length);
        parts.push_back(part);
    }
    return parts;
}

bool same(const std::vector<ModelPart> &a, const std::vector<ModelPart> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].has_filename != b[i].has_filename ||
            a[i].filename != b[i].filename || a[i].has_content_type != b[i].has_content_type ||
            a[i].content_type != b[i].content_type || a[i].content != b[i].content)
            return false;
    return true;
}

// copy: an exact-size copy of body, so a read past it is caught, which
// the parts then point into.
VqResult parse(std::string_view boundary, const std::string &body, std::vector<char> &copy,
               VqMultipart **out)
{
    const std::string type = "multipart/form-data; boundary=\"" + std::string(boundary) + "\"";
    copy.assign(body.begin(), body.end());
    const VqResult result =
        vq_multipart_parse_bytes(type.c_str(), copy.data(), copy.size(), nullptr, out);
    if (result == VQ_OK)
        for (std::size_t i = 0; i < vq_multipart_count(*out); ++i) {
            const VqMultipartPart *p = vq_multipart_get_part(*out, i);
            require(p->data >= copy.data() && p->data + p->length <= copy.data() + copy.size(),
                    "a part's content lies inside the body");
        }
    return result;
}

// Field i of the input, split at 0xFE.
std::vector<std::string> fields_of(std::string_view input)
{
    std::vector<std::string> fields(1);
    for (const char c : input) {
        if (static_cast<unsigned char>(c) == 0xfe)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Text a header line may hold inside quotes: controls become letters.
std::string header_text(std::string_view raw, bool allow_empty)
{
    std::string out;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7f) ? static_cast<char>('a' + byte % 26) : c;
    }
    if (out.empty() && !allow_empty)
        out = "n";
    return out;
}

void model_round_trip(std::string_view input)
{
    static constexpr std::string_view kBoundaryChars =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'()+_,-./:=? ";
    const std::vector<std::string> fields = fields_of(input);
    std::string boundary;
    for (const char c : fields[0].substr(0, 70))
        boundary += kBoundaryChars[static_cast<unsigned char>(c) % kBoundaryChars.size()];
    while (!boundary.empty() && boundary.back() == ' ')
        boundary.pop_back();
    if (boundary.empty())
        boundary = "B";
    std::vector<ModelPart> parts;
    for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
        ModelPart part;
        const std::string &head = fields[i];
        const std::size_t cut = head.find('\x01');
        part.name = header_text(head.substr(0, cut), false);
        if (cut != std::string::npos) {
            part.has_filename = true;
            part.filename = header_text(head.substr(cut + 1), true);
        }
        if (!head.empty() && (static_cast<unsigned char>(head[0]) & 1) != 0) {
            part.has_content_type = true;
            part.content_type = "application/octet-stream";
        }
        part.content = fields[i + 1];
        if (ends_early(part.content, boundary))
            return; // not a body the model can write
        parts.push_back(part);
    }
    VqMultipart *multipart = nullptr;
    std::vector<char> copy;
    require(parse(boundary, write_body(boundary, parts), copy, &multipart) == VQ_OK,
            "a body the model wrote is accepted");
    require(same(parts_of(multipart), parts), "the model's parts come back exactly");
    vq_multipart_free(multipart);
}

// The text fields as a form: one field a part without a filename, in
// order, its key the name and its value the content wherever they are
// text, or a form limit that refuses the whole form.
void check_text_fields(const VqMultipart *multipart, const std::vector<ModelPart> &parts)
{
    VqForm *form = nullptr;
    const VqResult result = vq_multipart_form(multipart, nullptr, &form);
    require(result == VQ_OK || result == VQ_ERROR_FORM_KEY_TOO_LONG ||
                result == VQ_ERROR_FORM_VALUE_TOO_LONG || result == VQ_ERROR_FORM_TOO_MANY_FIELDS,
            "a parsed multipart form's text fields make a form or exceed its limits");
    if (result != VQ_OK)
        return;
    std::size_t field = 0;
    for (const ModelPart &part : parts) {
        if (part.has_filename)
            continue;
        const VqFormField *f = vq_form_field(form, field++);
        require(f != nullptr, "every text part is a field");
        require(f->key == nullptr || std::string_view(f->key, f->key_length) == part.name,
                "a field's key is its part's name");
        require(f->value == nullptr || std::string_view(f->value, f->value_length) == part.content,
                "a field's value is its part's content");
    }
    require(field == vq_form_count(form), "no field but the text parts");
    vq_form_free(form);
}

void raw_body(std::string_view input)
{
    constexpr std::string_view kBoundary = "xB";
    const std::string body(input);
    VqMultipart *multipart = nullptr;
    std::vector<char> copy;
    const VqResult result = parse(kBoundary, body, copy, &multipart);
    require(result == VQ_OK || (result >= VQ_ERROR_MULTIPART_UNTERMINATED &&
                                result <= VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE),
            "a body is accepted or refused with a multipart code");
    require((result == VQ_OK) == (multipart != nullptr), "a record is given exactly on success");
    if (result != VQ_OK)
        return;
    const std::vector<ModelPart> parts = parts_of(multipart);
    check_text_fields(multipart, parts);
    vq_multipart_free(multipart);
    VqMultipart *again = nullptr;
    std::vector<char> copy_again;
    require(parse(kBoundary, write_body(kBoundary, parts), copy_again, &again) == VQ_OK,
            "the parts of an accepted body, written again, are accepted");
    require(same(parts_of(again), parts), "and give the same parts");
    vq_multipart_free(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
        model_round_trip(input);
    else
        raw_body(input);
    return 0;
}
