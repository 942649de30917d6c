// SPDX-License-Identifier: ISC
// An upload page, written with the C++ interface: GET shows a form of two
// text fields and two files sent as multipart/form-data; the POST comes
// back as each text field and each file's name, size and SHA-256. The
// files stay where the library read them, in the request body in memory:
// nothing is written to disk.

#include <cstdint>

#include <glib.h>
#include <velquarin.hpp>

#include "refusal.h"

namespace {

namespace vq = velquarin;
namespace response = velquarin::response;

// The whole body is held in memory once, so the limit is what a request
// may cost: 16 MiB of body, plus the part table (see vq_multipart_parse(3)).
constexpr vq::Restriction upload_restriction{vq::Method::none, 16 * 1024 * 1024};
// A refused upload is read to its end, up to this, before the answer:
// behind fcgiwrap a program that leaves its body unread loses its answer.
constexpr std::uint64_t drain_limit = 64 * 1024 * 1024;

void print_page_start(const char *status, const char *title)
{
    response::status(status);
    response::content_type("text/html; charset=utf-8");
    response::end_headers();
    response::printf("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                     "<meta charset=\"utf-8\">\n<title>%s</title>\n</head>\n<body>\n"
                     "<h1>%s</h1>\n",
                     title, title);
}

void print_page_end()
{
    response::printf("</body>\n</html>\n");
}

void print_form()
{
    print_page_start("200 OK", "Upload");
    response::printf(
        "<form id=\"upload-form\" method=\"post\" enctype=\"multipart/form-data\">\n"
        "<p><label>Title <input type=\"text\" name=\"title\" id=\"title\"></label></p>\n"
        "<p><label>Note <input type=\"text\" name=\"note\" id=\"note\"></label></p>\n"
        "<p><label>First file <input type=\"file\" name=\"first\" id=\"first\"></label></p>\n"
        "<p><label>Second file <input type=\"file\" name=\"second\" id=\"second\"></label></p>\n"
        "<p><button type=\"submit\" id=\"upload-submit\">Upload</button></p>\n"
        "</form>\n");
    print_page_end();
}

// The lower-case hex SHA-256 of data, from GLib's GChecksum.
void print_digest(std::string_view data)
{
    GChecksum *checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar *>(data.data()),
                      static_cast<gssize>(data.size()));
    response::printf("<code class=\"sha256\">%s</code>", g_checksum_get_string(checksum));
    g_checksum_free(checksum);
}

// The text fields through the form record, as an urlencoded form's: UTF-8
// text, or refused.
void print_fields(const vq::Form &fields)
{
    response::printf("<ul id=\"fields\">\n");
    for (const vq::FormField field : fields) {
        if (!field.is_text()) {
            response::printf("<li class=\"refused\">a field that is not UTF-8 text</li>\n");
            continue;
        }
        response::printf("<li><code class=\"name\">");
        response::print_escaped(*field.key);
        response::printf("</code> = <code class=\"value\">");
        response::print_escaped(*field.value);
        response::printf("</code></li>\n");
    }
}

void print_parts(const vq::Multipart &form, const vq::Form &fields)
{
    print_fields(fields);
    response::printf("</ul>\n<ul id=\"files\">\n");
    for (const vq::Part part : form) {
        if (!part.filename)
            continue;
        response::printf("<li id=\"file-");
        response::print_escaped(part.name);
        response::printf("\"><code class=\"filename\">");
        response::print_escaped(*part.filename);
        response::printf("</code>: <span class=\"size\">%zu</span> bytes, SHA-256 ",
                         part.data.size());
        print_digest(part.data);
        response::printf("</li>\n");
    }
    response::printf("</ul>\n<p><a href=\"?\">Another upload</a></p>\n");
}

const char *refusal_text(VqResult result)
{
    switch (result) {
    case VQ_ERROR_MULTIPART_CONTENT_TYPE:
    case VQ_ERROR_MULTIPART_BOUNDARY:
        return "The form was not sent as multipart/form-data.";
    case VQ_ERROR_MULTIPART_TOO_MANY_PARTS:
    case VQ_ERROR_MULTIPART_TOO_MANY_HEADER_LINES:
    case VQ_ERROR_MULTIPART_HEADER_LINE_TOO_LONG:
    case VQ_ERROR_MULTIPART_HEADERS_TOO_LARGE:
        return "The form has too many parts or too many part headers.";
    default:
        return "The form's multipart body is malformed.";
    }
}

void serve()
{
    auto [result, request] = vq::Request::read(upload_restriction);
    if (!request) {
        answer_refused_read(static_cast<CgiRequestResult>(result),
                            upload_restriction.max_content_length, drain_limit);
        return;
    }
    if (request.method() == vq::Method::get) {
        print_form();
        return;
    }
    const auto [parsed, form] = vq::parse_multipart(request);
    if (!form) {
        print_page_start("400 Bad Request", "Upload refused");
        response::printf("<p id=\"refusal\">%s (result %d)</p>\n", refusal_text(parsed),
                         static_cast<int>(parsed));
        print_page_end();
        return;
    }
    const vq::FormParse fields = form.form();
    if (!fields) {
        print_page_start("400 Bad Request", "Upload refused");
        response::printf("<p id=\"refusal\">The form has too many or too long text fields "
                         "(result %d)</p>\n",
                         static_cast<int>(fields.result));
        print_page_end();
        return;
    }
    print_page_start("200 OK", "Upload received");
    print_parts(form, fields.form);
    print_page_end();
}

} // namespace

// Once under CGI, request after request under FastCGI, where the
// transport keeps a body up to the same limit as the read.
int main()
{
    vq_fcgi_set_max_body(static_cast<std::uint64_t>(upload_restriction.max_content_length));
    while (vq_fcgi_accept() >= 0)
        serve();
    return 0;
}
