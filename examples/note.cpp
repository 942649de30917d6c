// SPDX-License-Identifier: ISC
// POST-redirect-GET with the C++ interface: a note sent by POST is answered
// with a 303 redirect to a GET that shows it, so reloading the page shown
// never sends the form again. The note travels in the redirect's query,
// URL-encoded; response::redirect() would refuse a location that could add
// a header line, whatever it was made of.

#include <cstdint>
#include <cstdlib>

#include <velquarin.hpp>

#include "refusal.h"

namespace {

namespace vq = velquarin;
namespace response = velquarin::response;

constexpr vq::Restriction note_restriction{vq::Method::none, 4 * 1024};
constexpr std::uint64_t drain_limit = 64 * 1024;
constexpr std::size_t longest_note = 1000;

void print_page(const vq::FormValue &saved)
{
    response::status();
    response::content_type("text/html; charset=utf-8");
    response::end_headers();
    response::printf("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Note</title>\n</head>\n<body>\n<h1>Note</h1>\n");
    if (saved) {
        response::printf("<p id=\"saved\">Saved: <q>");
        response::print_escaped(*saved);
        response::printf("</q></p>\n");
    } else if (saved.undecodable()) {
        response::printf("<p id=\"undecodable\">The note in the address could not be "
                         "decoded.</p>\n");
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

void save(const vq::Request &request)
{
    const vq::FormValue note = request.value("note");
    if (!note || (*note).size() > longest_note) {
        refuse("400 Bad Request", "A note of text, up to 1000 bytes, is needed.");
        return;
    }
    const vq::String encoded = vq::url_encode(*note);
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

} // namespace

int main()
{
    auto [result, request] = vq::Request::read(note_restriction);
    if (!request) {
        answer_refused_read(static_cast<CgiRequestResult>(result),
                            note_restriction.max_content_length, drain_limit);
        return 0;
    }
    request.parse();
    if (request.method() == vq::Method::post)
        save(request);
    else
        print_page(request.value("note"));
    return 0;
}
