/* SPDX-License-Identifier: ISC */
// An independent model of the companion's UTF-8 form parse, written from
// the documented rules and the WHATWG Encoding standard's UTF-8 decoder
// (bytes needed, lower and upper boundary), not from the library's tables.
// The core's splitting model gives the segments. Header only, for the
// fuzz target and the tests alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/form_model.h"
#include "velquarin-web.h"

namespace velquarin_test {

// The escapes decoded, '+' as a space; nullopt for a '%' without two hex
// digits unless keep_bad_escapes, which keeps that '%' as it is.
inline std::optional<std::string> model_percent_decode(std::string_view text, bool keep_bad_escapes)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            bytes += ' ';
            continue;
        }
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (keep_bad_escapes) {
            bytes += '%';
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Where the WHATWG UTF-8 decoder reports an error; it emits U+FFFD there.
constexpr char32_t kModelError = 0xFFFFFFFF;

// The WHATWG UTF-8 decoder over bytes: the code points, kModelError for
// each error, in order.
inline std::vector<char32_t> model_utf8_decode(std::string_view bytes)
{
    std::vector<char32_t> out;
    char32_t code_point = 0;
    unsigned needed = 0;
    unsigned seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    auto fail = [&] { out.push_back(kModelError); };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte <= 0x7F) {
                out.push_back(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0)
                    lower = 0xA0;
                if (byte == 0xED)
                    upper = 0x9F;
                needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0)
                    lower = 0x90;
                if (byte == 0xF4)
                    upper = 0x8F;
                needed = 3;
                code_point = byte & 0x7;
            } else {
                fail();
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            code_point = needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            fail();
            --i; // the byte is read again, as the start of what follows
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        code_point = code_point << 6 | (byte & 0x3F);
        if (++seen == needed) {
            out.push_back(code_point);
            code_point = needed = seen = 0;
        }
    }
    if (needed != 0)
        fail();
    return out;
}

inline std::string model_utf8_encode(const std::vector<char32_t> &code_points)
{
    std::string out;
    for (char32_t c : code_points) {
        if (c == kModelError)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One side of a field as the parse must give it: nullopt where refused.
struct ModelSide {
    std::optional<std::string> text;
    VqFormFieldStatus status;
};

inline ModelSide model_side(std::string_view raw, bool lossy)
{
    const std::optional<std::string> bytes = model_percent_decode(raw, lossy);
    if (!bytes)
        return {std::nullopt, VQ_FORM_FIELD_BAD_ESCAPE};
    std::vector<char32_t> decoded = model_utf8_decode(*bytes);
    bool replaced = false;
    for (char32_t &c : decoded) {
        // The first fault counts, in the order of the text.
        if (!lossy && c == 0)
            return {std::nullopt, VQ_FORM_FIELD_NUL};
        if (!lossy && c == kModelError)
            return {std::nullopt, VQ_FORM_FIELD_NOT_UTF8};
        if (c == 0 || c == kModelError) {
            c = kModelError;
            replaced = true;
        }
    }
    if (!lossy)
        return {*bytes, VQ_FORM_FIELD_OK};
    return {model_utf8_encode(decoded), replaced ? VQ_FORM_FIELD_REPLACED : VQ_FORM_FIELD_OK};
}

struct ModelField {
    ModelSide key;
    ModelSide value;
    VqFormFieldStatus status; // the key's fault, else the value's
};

inline std::vector<ModelField> model_form(std::string_view source, bool lossy)
{
    std::vector<ModelField> fields;
    for (const FormSegment &segment : form_segments(source)) {
        ModelField field{model_side(segment.key, lossy), model_side(segment.value, lossy),
                         VQ_FORM_FIELD_OK};
        field.status = field.key.status != VQ_FORM_FIELD_OK ? field.key.status : field.value.status;
        fields.push_back(field);
    }
    return fields;
}

} // namespace velquarin_test
