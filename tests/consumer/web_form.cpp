// SPDX-License-Identifier: ISC
// web_form.c with velquarin.hpp's Form: the same answers.
#include <velquarin.hpp>

namespace vq = velquarin;

// Looks up "name" in the parsed form and prints its text and byte count, or a 400 with the field's
// status. A failed read or parse exits with 1 before any output.
int main()
{
    auto [read, request] = vq::Request::read();
    if (!request)
        return 1;
    auto [parsed, form] = vq::Form::parse(request);
    if (parsed != VQ_OK)
        return 1;
    const std::optional<vq::FormField> name = form.find("name");
    const bool text = name && name->value;
    vq::response::status(text ? nullptr : "400 Bad Request");
    vq::response::content_type("text/plain; charset=utf-8");
    vq::response::end_headers();
    if (text) {
        // Printed as text, not as a format, so a percent sign in the value stays as it is.
        vq::response::print(*name->value);
        vq::response::printf(" (%lu bytes)\n", static_cast<unsigned long>(name->value->size()));
    } else {
        vq::response::printf("refused: %d\n", name ? static_cast<int>(name->status) : -1);
    }
    return 0;
}
