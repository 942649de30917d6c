// SPDX-License-Identifier: ISC
// The C++ side of the comparison: the same answer written as the C++
// interface is meant to be used.
#include <string>
#include <string_view>

#include <velquarin.hpp>

#include "answer.h"

namespace vq = velquarin;

// No release call appears here, unlike in answer_request_c: request is a local, so its destructor
// runs at the return, inside the function being measured.
extern "C" void answer_request_cxx(void)
{
    // Only request is tested; a structured binding has to name both parts.
    auto [result, request] = vq::Request::read();
    if (!request) {
        vq::response::status("400 Bad Request");
        vq::response::end_headers();
        return;
    }
    request.parse();
    const vq::FormValue name = request.value("name");
    const vq::FormValue topic = request.value("topic");

    vq::response::status();
    vq::response::content_type("text/html; charset=utf-8");
    vq::response::header("Cache-Control", "no-store");
    vq::response::end_headers();
    // Literal text through the checked printf, request text through print
    // and print_escaped, as in C.
    vq::response::printf("<p>Hello, ");
    // value_or supplies the fallback that the C side picks with a null test or or_mark.
    vq::response::print_escaped(name.value_or("stranger"));
    vq::response::printf("</p>\n<p>Topic: ");
    vq::response::print_escaped(topic.value_or("?"));
    vq::response::printf("</p>\n<ul>\n");
    for (const vq::Pair pair : request.pairs()) {
        vq::response::printf("<li>");
        vq::response::print_escaped(pair.key.value_or("?"));
        vq::response::printf(" = ");
        vq::response::print_escaped(pair.value.value_or("?"));
        vq::response::printf("</li>\n");
    }
    vq::response::printf("</ul>\n");
}

// The three results are named locals, so all are held until the closing brace and destroyed in
// reverse order, where transform_c frees each before making the next.
extern "C" void transform_cxx_c_string(const char *text)
{
    const vq::String decoded = vq::url_decode(text);
    const vq::String encoded = vq::url_encode(text);
    const vq::String escaped = vq::html_escape(text);
}

namespace {
// Empty until keep_std_string runs, which must come before transform_cxx_std_string; building the
// string there keeps its cost out of the measured call.
std::string g_text;
}

extern "C" void keep_std_string(const char *text)
{
    g_text = text;
}

extern "C" void transform_cxx_std_string(void)
{
    const vq::String decoded = vq::url_decode(g_text);
    const vq::String encoded = vq::url_encode(g_text);
    const vq::String escaped = vq::html_escape(g_text);
}

extern "C" void transform_cxx_view(const char *text, unsigned long length)
{
    // The length alone ends the view: the driver's buffer goes on with 'x' bytes after it.
    const std::string_view view(text, length);
    const vq::String decoded = vq::url_decode(view);
    const vq::String encoded = vq::url_encode(view);
    const vq::String escaped = vq::html_escape(view);
}
