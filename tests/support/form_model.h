/* SPDX-License-Identifier: ISC */
// An independent model of form decoding and splitting, written from the
// documented rules rather than from the library's code, that the fuzz
// targets and the tests compare the library with. Header only, so that the
// fuzz targets can use it without the rest of the test support.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquarin_test {

inline int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What decoding text must give; nullopt when it holds an invalid escape: a
// '%' with fewer than two characters after it, a non-hex digit in either
// place, or a value above 0x7F. An escaped zero ends the result, but the
// escapes after it must still be valid.
inline std::optional<std::string> model_decode(std::string_view text)
{
    std::string decoded;
    bool ended = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char byte = text[i];
        if (byte == '%') {
            if (text.size() - i < 3)
                return std::nullopt;
            const int high = hex_digit_value(text[i + 1]);
            const int low = hex_digit_value(text[i + 2]);
            if (high < 0 || low < 0 || high * 16 + low > 0x7F)
                return std::nullopt;
            byte = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (byte == '+') {
            byte = ' ';
        }
        if (byte == '\0')
            ended = true;
        if (!ended)
            decoded.push_back(byte);
    }
    return decoded;
}

// One pair as the parser must store it: nullopt where the text did not
// decode.
struct ModelPair {
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// The texts either side of the first '=' of a segment, before decoding.
struct FormSegment {
    std::string_view key;
    std::string_view value;
};

// The segments of a form source that make pairs: split at every '&', those
// holding '=' split at the first one; the rest skipped. The views point
// into source.
inline std::vector<FormSegment> form_segments(std::string_view source)
{
    std::vector<FormSegment> segments;
    for (;;) {
        const std::size_t ampersand = source.find('&');
        const std::string_view segment = source.substr(0, ampersand);
        const std::size_t equals = segment.find('=');
        if (equals != std::string_view::npos)
            segments.push_back({segment.substr(0, equals), segment.substr(equals + 1)});
        if (ampersand == std::string_view::npos)
            return segments;
        source.remove_prefix(ampersand + 1);
    }
}

// Pairs of a form source: each segment's sides decoded.
inline std::vector<ModelPair> model_pairs(std::string_view source)
{
    std::vector<ModelPair> pairs;
    for (const FormSegment &segment : form_segments(source))
        pairs.push_back({model_decode(segment.key), model_decode(segment.value)});
    return pairs;
}

} // namespace velquarin_test
