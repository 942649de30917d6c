// SPDX-License-Identifier: ISC
// An out-of-tree C++ CGI program built through find_package(velquarin):
// lists the pairs of a GET query as plain text with their length.
#include <string>

#include <velquarin.h>

int main()
{
    CgiRequest *request = nullptr;
    if (cgi_request_read_restricted(&request, &CGI_REQUEST_RESTRICT_GET) != CGI_REQUEST_OK)
        return 1;
    cgi_request_parse(request);

    std::string body;
    for (GList *link = cgi_request_get_parsed_data(request); link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        body += pair->key != nullptr ? pair->key : "(undecodable)";
        body += " = ";
        body += pair->value != nullptr ? pair->value : "(undecodable)";
        body += '\n';
    }
    cgi_request_free(request);

    cgi_response_print_content_type("text/plain");
    cgi_response_print_content_length(body.size());
    cgi_response_print_crlf();
    cgi_response_print("%s", body.c_str());
    return 0;
}
