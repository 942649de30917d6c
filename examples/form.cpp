// SPDX-License-Identifier: ISC
// A form page, written with the C++ interface (velquarin.hpp): GET without
// a query shows two forms (one sent by GET, one by POST); a submitted form
// comes back as the list of its pairs, in order and duplicates included,
// with the method and content type.

#include <cstdint>
#include <optional>

#include <velquarin-web.h>
#include <velquarin.hpp>

#include "refusal.h"

namespace {

namespace vq = velquarin;
namespace response = velquarin::response;

// Larger bodies get 413; whatever a refused client still sends is read
// and thrown away before the answer, up to drain_limit: the most the
// deployment snippets let a server pass on (nginx's client_max_body_size
// 4m), since fcgiwrap and mod_cgid lose the answer of a program that
// leaves part of its body unread.
constexpr vq::Restriction form_restriction{vq::Method::none, 64 * 1024};
constexpr std::uint64_t drain_limit = 4 * 1024 * 1024;

const char *method_name(vq::Method method)
{
    return method == vq::Method::post ? "POST" : "GET";
}

void print_page_start(const char *title)
{
    response::status("200 OK");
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

void print_form(const char *id, const char *label)
{
    response::printf(
        "<h2>Sent by %s</h2>\n"
        "<form id=\"%s-form\" method=\"%s\">\n"
        "<p><label>Name <input type=\"text\" name=\"name\"></label></p>\n"
        "<p><label>Message<br><textarea name=\"message\"></textarea></label></p>\n"
        "<fieldset><legend>Toppings</legend>\n"
        "<label><input type=\"checkbox\" name=\"topping\" value=\"cheese\"> cheese</label>\n"
        "<label><input type=\"checkbox\" name=\"topping\" value=\"olives\"> olives</label>\n"
        "<label><input type=\"checkbox\" name=\"topping\" value=\"basil\"> basil</label>\n"
        "</fieldset>\n"
        "<p><button type=\"submit\" id=\"%s-submit\">Send by %s</button></p>\n"
        "</form>\n",
        label, id, id, id, label);
}

void print_forms()
{
    print_page_start("Form demo");
    print_form("get", "GET");
    print_form("post", "POST");
    print_page_end();
}

// A key or value the decoder refused is empty; it is shown as NULL.
void print_text_or_null(const char *css_class, const std::optional<vq::CStringView> &text)
{
    if (!text) {
        response::printf("<em class=\"null\">NULL (not decodable)</em>");
        return;
    }
    response::printf("<code class=\"%s\">", css_class);
    response::print_escaped(*text);
    response::printf("</code>");
}

void print_pairs(const vq::Request &request)
{
    response::printf("<ol id=\"pairs\">\n");
    for (const vq::Pair &pair : request.pairs()) {
        response::printf("<li>");
        print_text_or_null("key", pair.key);
        response::printf(" = ");
        print_text_or_null("value", pair.value);
        response::printf("</li>\n");
    }
    response::printf("</ol>\n");
}

void print_result(const vq::Request &request)
{
    print_page_start("Form data received");
    response::printf("<p>Method: <span id=\"method\">%s</span></p>\n",
                     method_name(request.method()));
    response::printf("<p>Content type: <span id=\"content-type\">");
    response::print_escaped(request.content_type_str());
    response::printf("</span></p>\n");
    response::printf("<p>Body: <span id=\"body-length\">%llu</span> bytes</p>\n",
                     static_cast<unsigned long long>(request.data_length()));
    print_pairs(request);
    response::printf("<p>NULL marks a key or value that could not be decoded: a broken %%-escape, "
                     "or an escape above %%7F, which is how browsers send any text that is not "
                     "plain ASCII (such as \"&eacute;\").</p>\n"
                     "<p><a href=\"?\">Back to the forms</a></p>\n");
    print_page_end();
}

bool is_bare_get(const vq::Request &request)
{
    return request.method() == vq::Method::get && request.query_str().empty();
}

void serve()
{
    auto [result, request] = vq::Request::read(form_restriction);
    if (!request) {
        answer_refused_read(static_cast<CgiRequestResult>(result),
                            form_restriction.max_content_length, drain_limit);
        return;
    }

    if (is_bare_get(request)) {
        print_forms();
    } else {
        request.parse();
        print_result(request);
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
