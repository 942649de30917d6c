/* SPDX-License-Identifier: ISC */
// An independent model of the Cookie header's parse, written from the
// manual's rules (vq_cookies_read(3)) rather than from the library's code,
// for the fuzz target and the tests. Header only, like form_model.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquarin_test {

struct ModelCookieLimits {
    std::size_t cookie = 4096;
    std::size_t header = 16384;
};

enum class ModelCookieOutcome { Ok, CookieTooLong, HeaderTooLong };

struct ModelCookies {
    ModelCookieOutcome outcome = ModelCookieOutcome::Ok;
    std::vector<std::pair<std::string, std::string>> cookies; // when Ok
};

inline bool model_is_tchar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// What a received value may hold: 0x20 to 0x7E but '"', ';' and '\'.
inline bool model_is_received_byte(char c)
{
    return c >= 0x20 && c <= 0x7e && c != '"' && c != ';' && c != '\\';
}

inline ModelCookies model_parse_cookies(std::string_view header, ModelCookieLimits limits = {})
{
    ModelCookies result;
    if (header.size() > limits.header) {
        result.outcome = ModelCookieOutcome::HeaderTooLong;
        return result;
    }
    // Every piece between two ';' (or an end of the header).
    std::vector<std::string> pieces;
    std::string current;
    for (const char c : header) {
        if (c == ';') {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.push_back(current);

    for (std::string piece : pieces) {
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue; // nothing but spaces and tabs: no piece at all
        piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
        const std::size_t equals = piece.find('=');
        const std::size_t length = piece.size() - (equals == std::string::npos ? 0 : 1);
        if (length > limits.cookie) {
            result.outcome = ModelCookieOutcome::CookieTooLong;
            result.cookies.clear();
            return result;
        }
        if (equals == std::string::npos || equals == 0)
            continue;
        std::string name = piece.substr(0, equals);
        std::string value = piece.substr(equals + 1);
        bool keep = true;
        for (const char c : name)
            keep = keep && model_is_tchar(c);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        for (const char c : value)
            keep = keep && model_is_received_byte(c);
        if (keep)
            result.cookies.emplace_back(std::move(name), std::move(value));
    }
    return result;
}

// The first value named name, as the library's lookup answers.
inline std::optional<std::string> model_cookie(const ModelCookies &cookies, std::string_view name)
{
    for (const auto &[n, v] : cookies.cookies)
        if (n == name)
            return v;
    return std::nullopt;
}

} // namespace velquarin_test
