// A form page: GET without a query shows two forms (one sent by GET, one
// by POST); a submitted form comes back as the list of its pairs, in
// order and duplicates included, with the method and content type.

#include <cstdint>

#include <velquarin.h>

#include "refusal.h"

namespace {

// Larger bodies get 413; whatever a refused client still sends is read
// and thrown away up to drain_limit before the answer.
constexpr CgiRequestRestrict form_restriction{CGI_REQUEST_METHOD_NONE, 64 * 1024};
constexpr uint64_t drain_limit = 1024 * 1024;

const char *method_name(CgiRequestMethod method)
{
    return method == CGI_REQUEST_METHOD_POST ? "POST" : "GET";
}

void print_page_start(const char *title)
{
    cgi_response_print_status("200 OK");
    cgi_response_print_content_type("text/html; charset=utf-8");
    cgi_response_print_crlf();
    cgi_response_print("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n<title>%s</title>\n</head>\n<body>\n"
                       "<h1>%s</h1>\n",
                       title, title);
}

void print_page_end()
{
    cgi_response_print("</body>\n</html>\n");
}

void print_form(const char *id, const char *label)
{
    cgi_response_print(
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

// A key or value the decoder refused is NULL; it is shown as such.
void print_text_or_null(const char *css_class, const char *text)
{
    if (text == nullptr) {
        cgi_response_print("<em class=\"null\">NULL (not decodable)</em>");
        return;
    }
    cgi_response_print("<code class=\"%s\">", css_class);
    cgi_response_print_html_escaped(text);
    cgi_response_print("</code>");
}

void print_pairs(const CgiRequest *request)
{
    cgi_response_print("<ol id=\"pairs\">\n");
    for (GList *link = cgi_request_get_parsed_data(request); link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        cgi_response_print("<li>");
        print_text_or_null("key", pair->key);
        cgi_response_print(" = ");
        print_text_or_null("value", pair->value);
        cgi_response_print("</li>\n");
    }
    cgi_response_print("</ol>\n");
}

void print_result(const CgiRequest *request)
{
    print_page_start("Form data received");
    cgi_response_print("<p>Method: <span id=\"method\">%s</span></p>\n",
                       method_name(cgi_request_get_method(request)));
    cgi_response_print("<p>Content type: <span id=\"content-type\">");
    cgi_response_print_html_escaped(cgi_request_get_content_type_str(request));
    cgi_response_print("</span></p>\n");
    cgi_response_print("<p>Body: <span id=\"body-length\">%llu</span> bytes</p>\n",
                       static_cast<unsigned long long>(cgi_request_get_data_length(request)));
    print_pairs(request);
    cgi_response_print(
        "<p>NULL marks a key or value that could not be decoded: a broken %%-escape, "
        "or an escape above %%7F, which is how browsers send any text that is not "
        "plain ASCII (such as \"&eacute;\").</p>\n"
        "<p><a href=\"?\">Back to the forms</a></p>\n");
    print_page_end();
}

bool is_bare_get(const CgiRequest *request)
{
    return cgi_request_get_method(request) == CGI_REQUEST_METHOD_GET &&
           cgi_request_get_query_str(request)[0] == '\0';
}

} // namespace

int main()
{
    CgiRequest *request = nullptr;
    CgiRequestResult result = cgi_request_read_restricted(&request, &form_restriction);
    if (result != CGI_REQUEST_OK) {
        answer_refused_read(result, form_restriction.max_content_length, drain_limit);
        return 0;
    }

    if (is_bare_get(request)) {
        print_forms();
    } else {
        cgi_request_parse(request);
        print_result(request);
    }
    cgi_request_free(request);
    return 0;
}
