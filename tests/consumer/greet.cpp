// SPDX-License-Identifier: ISC
// greet.c written with the C++ interface, built against the installed
// library with pkg-config and with find_package(velquarin): it must give
// the same answers, byte for byte.
#include <velquarin.hpp>

namespace vq = velquarin;

int main()
{
    auto [result, request] = vq::Request::read(CGI_REQUEST_RESTRICT_POST);
    if (!request) {
        vq::response::status("400 Bad Request");
        vq::response::content_type("text/plain");
        vq::response::end_headers();
        vq::response::printf("read failed: %d\n", static_cast<int>(result));
        return 0;
    }
    if (request.parse() != vq::Result::ok)
        return 1;

    const vq::FormValue name = request.value("name");
    const vq::String link = vq::url_encode(name.c_str());
    vq::response::status();
    vq::response::content_type("text/html");
    vq::response::end_headers();
    vq::response::print("<p>Hello, ");
    vq::response::print_escaped(name.c_str());
    vq::response::print("</p>\n<a href=\"?name=");
    vq::response::print(link);
    vq::response::print("\">again</a>\n");
    return 0;
}
