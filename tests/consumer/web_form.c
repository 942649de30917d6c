/* SPDX-License-Identifier: ISC */
/* An out-of-tree CGI program built against the installed companion
 * library: the form read as UTF-8 text, its name shown, or the reason it
 * was refused. web_form.cpp is its twin in C++. */
#include <velquarin-web.h>

int main(void)
{
    CgiRequest *request = NULL;
    VqForm *form = NULL;
    if (cgi_request_read(&request) != CGI_REQUEST_OK)
        return 1;
    if (vq_form_parse(request, NULL, &form) != VQ_OK) {
        cgi_request_free(request);
        return 1;
    }
    const VqFormField *name = vq_form_find(form, "name");
    const int text = name != NULL && name->value != NULL;
    cgi_response_print_status(text ? NULL : "400 Bad Request");
    cgi_response_print_content_type("text/plain; charset=utf-8");
    cgi_response_print_crlf();
    if (text)
        cgi_response_print("%s (%lu bytes)\n", name->value, (unsigned long)name->value_length);
    else
        cgi_response_print("refused: %d\n", name != NULL ? (int)name->status : -1);
    vq_form_free(form);
    cgi_request_free(request);
    return 0;
}
