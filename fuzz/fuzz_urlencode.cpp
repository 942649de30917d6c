// SPDX-License-Identifier: ISC
// Encoding: only the 69 kept characters, '+' and lower-case %xx, at most
// three bytes per input byte, each input byte accounted for in order; and
// decoding gives back 7-bit text while refusing the escapes above %7f.
#include <string>
#include <string_view>

#include <velquarin.h>

#include "check.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "support/form_model.h"

using namespace velquarin_fuzz;
using velquarin_test::hex_digit_value;

namespace {

bool is_kept(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!()*-._").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_lower_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Walks input and output together: every byte is itself, '+' for a space,
// or a lower-case escape of its value, and escaped only when not kept.
void check_encoding(std::string_view text, std::string_view encoded)
{
    require(encoded.size() <= 3 * text.size(), "encoded text is at most three times as long");
    std::size_t out = 0;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        require(out < encoded.size(), "every input byte has its encoding");
        if (is_kept(c)) {
            require(encoded[out] == byte, "a kept character stays as it is");
            out += 1;
        } else if (c == ' ') {
            require(encoded[out] == '+', "a space becomes '+'");
            out += 1;
        } else {
            require(encoded.size() - out >= 3 && encoded[out] == '%' &&
                        is_lower_hex(encoded[out + 1]) && is_lower_hex(encoded[out + 2]),
                    "any other byte becomes %xx in lower-case hex");
            const int value =
                hex_digit_value(encoded[out + 1]) * 16 + hex_digit_value(encoded[out + 2]);
            require(value == c, "an escape holds the byte's value");
            out += 3;
        }
    }
    require(out == encoded.size(), "encoded text holds nothing beyond the input's encoding");
}

bool is_seven_bit(std::string_view text)
{
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) > 0x7F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(until_nul(as_bytes(data, size)));
    char *encoded = cgi_util_str_urlencode(text.c_str());
    require(encoded != nullptr, "encoding a text gives a text");
    check_encoding(text, encoded);

    char *decoded = cgi_util_str_urldecode(encoded);
    if (is_seven_bit(text))
        require(decoded != nullptr && text == decoded, "decode(encode(x)) == x for 7-bit text");
    else
        require(decoded == nullptr, "the encoding of a byte above 0x7F does not decode");
    cgi_util_zero_free_str(decoded);
    cgi_util_zero_free_str(encoded);
    return 0;
}
