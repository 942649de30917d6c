// SPDX-License-Identifier: ISC
// POST-redirect-GET with the C++ interface: a note sent by POST is answered
// with a 303 redirect to a GET that shows it, so reloading the page shown
// never sends the form again. The note travels in the redirect's query,
// URL-encoded; response::redirect() would refuse a location that could add
// a header line, whatever it was made of. The note is any UTF-8 text, read
// by the companion library's strict parse, which refuses a note that is
// not: the page says why instead of storing bytes no browser can show.

#include <cstdint>
#include <cstdlib>
#include <optional>

#include <velquarin-web.h>
#include <velquarin.hpp>

#include "refusal.h"

namespace {

namespace vq = velquarin;
namespace response = velquarin::response;

constexpr vq::Restriction note_restriction{vq::Method::none, 4 * 1024};
constexpr std::uint64_t drain_limit = 64 * 1024;
constexpr std::size_t longest_note = 1000;
// A form of a few fields, none longer than a note: more refuses the request.
constexpr VqFormLimits note_limits{8, 16, longest_note};

constexpr const char *note_needed = "A note of text, up to 1000 bytes, is needed.";

// Why a note that is not text was refused, in the words of its status.
const char *refusal_of(vq::FieldStatus status)
{
    switch (status) {
    case vq::FieldStatus::not_utf8:
        return "The note is not UTF-8 text: send it from a page in UTF-8.";
    case vq::FieldStatus::nul:
        return "The note holds a NUL character (%00), which is not text.";
    case vq::FieldStatus::bad_escape:
        return "The note holds a '%' that is not followed by two hex digits.";
    case vq::FieldStatus::ok:
    case vq::FieldStatus::replaced:
        break;
    }
    return note_needed;
}

void print_page(const std::optional<vq::FormField> &saved)
{
    response::status();
    response::content_type("text/html; charset=utf-8");
    response::end_headers();
    response::printf("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Note</title>\n</head>\n<body>\n<h1>Note</h1>\n");
    if (saved && saved->value) {
        response::printf("<p id=\"saved\">Saved: <q>");
        response::print_escaped(*saved->value);
        response::printf("</q></p>\n");
    } else if (saved) {
        response::printf("<p id=\"undecodable\">The note in the address is not UTF-8 "
                         "text.</p>\n");
    }
    response::printf("<form id=\"note-form\" method=\"post\">\n"
                     "<p><label>Note<br><textarea name=\"note\"></textarea></label></p>\n"
                     "<p><button type=\"submit\" id=\"note-submit\">Save</button></p>\n"
                     "</form>\n</body>\n</html>\n");
}

void refuse(const char *status, const char *message)
{
    response::status(status);
    response::content_type("text/plain; charset=utf-8");
    response::end_headers();
    response::printf("%s\n", message);
}

// This program's own path, as the server names it, so the redirect goes
// back here; a relative location when the server gives none.
const char *own_path()
{
    const char *script = std::getenv("SCRIPT_NAME");
    return script != nullptr && script[0] == '/' ? script : "";
}

void save(const vq::Form &form)
{
    const std::optional<vq::FormField> note = form.find("note");
    if (!note) {
        refuse("400 Bad Request", note_needed);
        return;
    }
    if (!note->value) {
        refuse("400 Bad Request", refusal_of(note->status));
        return;
    }
    const vq::String encoded = vq::url_encode(*note->value);
    if (!encoded) {
        refuse("500 Internal Server Error", "The note could not be encoded.");
        return;
    }
    // The location holds the note: it is made in one block, wiped when it
    // is released, as every copy of request text must be. (A std::string
    // would leave the note in the blocks it releases as it grows.)
    const vq::String location(g_strconcat(own_path(), "?note=", encoded.c_str(), nullptr));
    if (response::redirect(location) < 0) {
        refuse("500 Internal Server Error", "The redirect could not be written.");
        return;
    }
    response::end_headers();
}

void serve()
{
    auto [result, request] = vq::Request::read(note_restriction);
    if (!request) {
        answer_refused_read(static_cast<CgiRequestResult>(result),
                            note_restriction.max_content_length, drain_limit);
        return;
    }
    auto [parsed, form] = vq::Form::parse(request, note_limits);
    if (parsed == VQ_ERROR_NO_MEMORY) {
        refuse("503 Service Unavailable", "The note could not be read; try again later.");
        return;
    }
    if (request.method() == vq::Method::post) {
        if (parsed != VQ_OK)
            refuse("400 Bad Request", note_needed);
        else
            save(form);
    } else {
        print_page(form.find("note"));
    }
}

} // namespace

// Once under CGI, request after request under FastCGI.
int main()
{
    while (vq_fcgi_accept() >= 0)
        serve();
    return 0;
}
